/*
 * Turns the model's twips, colours and fonts into what Qt draws with, Qt's mouse, key and drop
 * data into the model's codes, and shell targets into URLs. System colours and the default font
 * are read from the application at each call, so a changed palette shows only once a colour is
 * converted again. InstallFontSubstitutions alone changes shared state, Qt's table of substitute
 * fonts.
 */
#include "platform/qt/desktop/conversions.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QPalette>
#include <cmath>

#include "core/drop_uri_list.h"
#include "measure/long_uri_list.h"
#include "platform/qt/services/qt_text.h"

namespace vimbo::qt {

int TwipsToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

QRect TwipsToPixels(const Rect& rect) {
  // Position and size are rounded separately, so equal widths stay equal wherever they lie, but a
  // right edge can be a pixel off: a left and a width worth 1.4 pixels each give 1 and 1, ending
  // at 2, though 2.8 would round to 3.
  return QRect(TwipsToPixels(rect.left), TwipsToPixels(rect.top), TwipsToPixels(rect.width),
               TwipsToPixels(rect.height));
}

float PixelsToTwips(double pixels) { return static_cast<float>(pixels * kTwipsPerPixel); }

QColor ToQColor(ColorValue value) {
  const auto bits = static_cast<std::uint32_t>(value);
  if (bits & 0x80000000u) {
    const QPalette palette = QApplication::palette();
    // Only the low byte picks the palette role, so 0x8000000F gives the button colour; an index
    // not listed falls back to the window text colour.
    switch (bits & 0xFFu) {
      case 0x05:  // window
        return palette.color(QPalette::Base);
      case 0x08:  // window text
        return palette.color(QPalette::Text);
      case 0x0F:  // button face
        return palette.color(QPalette::Button);
      case 0x12:  // button text
        return palette.color(QPalette::ButtonText);
      default:
        return palette.color(QPalette::WindowText);
    }
  }
  return QColor(RedOf(value), GreenOf(value), BlueOf(value));
}

void InstallFontSubstitutions() {
  const QStringList fallbacks = {QStringLiteral("Noto Sans CJK JP"),
                                 QStringLiteral("Noto Sans JP")};
  // The order is the order of preference: the IPA face first, then the shared Noto fallbacks.
  QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"),
                             QStringList{QStringLiteral("IPAGothic")} + fallbacks);
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                             QStringList{QStringLiteral("IPAPGothic")} + fallbacks);
}

QFont DefaultControlFont() {
  QFont font(QApplication::font().family());
  font.setPixelSize(kDefaultControlFontPixels);
  return font;
}

QFont ToQFont(const Font& font) {
  if (font.face.empty()) return DefaultControlFont();
  QFont result(ToQString(font.face));
  // Qt takes only sizes above zero; otherwise the font keeps its default size.
  if (font.points > 0) result.setPointSizeF(font.points);
  result.setBold(font.bold);
  result.setItalic(font.italic);
  return result;
}

std::int16_t ButtonCode(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return vbLeftButton;
    case Qt::RightButton:
      return vbRightButton;
    case Qt::MiddleButton:
      return vbMiddleButton;
    default:
      return 0;
  }
}

std::int16_t ButtonsCode(Qt::MouseButtons buttons) {
  std::int16_t code = 0;
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    // Held buttons add up as bits: left and right together give 1 | 2 = 3.
    if (buttons & b) code = static_cast<std::int16_t>(code | ButtonCode(b));
  }
  return code;
}

std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers) {
  std::int16_t code = 0;
  if (modifiers & Qt::ShiftModifier) code |= vbShiftMask;
  if (modifiers & Qt::ControlModifier) code |= vbCtrlMask;
  if (modifiers & Qt::AltModifier) code |= vbAltMask;
  return code;
}

std::int32_t DropEffects(Qt::DropActions actions) {
  std::int32_t effects = 0;
  if (actions & Qt::CopyAction) effects |= vbDropEffectCopy;
  if (actions & Qt::MoveAction) effects |= vbDropEffectMove;
  if (actions & Qt::LinkAction) effects |= vbDropEffectLink;
  return effects;
}

DataObject DataObjectFromMime(const QMimeData* mime) {
  DataObject data;
  const QString uriList = QStringLiteral("text/uri-list");
  if (mime == nullptr || !mime->hasFormat(uriList)) return data;
  const QByteArray bytes = mime->data(uriList);
  // The view does not own its characters, so the named byte array must live through this call.
  data.Files = LocalFilesOfLongUriList(std::string_view(bytes.constData(), bytes.size()));
  data.hasFiles = !data.Files.empty();
  return data;
}

QUrl ShellTargetUrl(const QString& target) {
  if (IsShellAddress(FromQString(target))) {
    QUrl url(target, QUrl::TolerantMode);
    return url.isValid() ? url : QUrl();
  }
  if (target.isEmpty()) return QUrl();
  const QFileInfo file(target);
  if (!file.exists()) return QUrl();
  // A relative path is resolved against the current directory; a directory passes the check above
  // as a file does.
  return QUrl::fromLocalFile(file.absoluteFilePath());
}

}  // namespace vimbo::qt
