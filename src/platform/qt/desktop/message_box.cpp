/*
 * Turns a numeric style into a ready QMessageBox and the button that closed it back into a number.
 * Both directions read the same table through ButtonsOf, so MessageBoxAnswer has to be given the
 * style that SetUpMessageBox got.
 */
#include "platform/qt/desktop/message_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QPushButton>
#include <QTranslator>
#include <vector>

#include "platform/qt/services/qt_text.h"
#include "ui/identity.h"

namespace vimbo::qt {
namespace {

struct ButtonCode {
  QMessageBox::StandardButton button;
  int code;
};

const std::vector<ButtonCode>& ButtonsOf(int style) {
  static const std::vector<ButtonCode> sets[] = {
      {{QMessageBox::Ok, 1}},
      {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}},
      {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}},
      {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}},
      {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}},
      {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}},
  };
  // Style 292 is 0x124: the low digit 4 picks Yes and No, 0x20 the question icon, and the 1 above
  // it makes No the default. A low digit past the table, such as 9, falls back to a lone OK.
  const int set = style & 0xF;
  return set < static_cast<int>(std::size(sets)) ? sets[set] : sets[0];
}

// Lays dialog buttons out in the order they were given, as the platform's
// message boxes do, instead of the desktop's own order.
class PlatformButtonOrder : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_DialogButtonLayout) return QDialogButtonBox::WinLayout;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void SetUpMessageBox(QMessageBox& box, const Text& text, int style) {
  box.setWindowTitle(ToQString(identity::kApplicationTitle));
  box.setText(ToQString(text));
  // Left to detect the format itself, Qt would render text that holds tags as rich text instead of
  // showing the tags.
  box.setTextFormat(Qt::PlainText);
  switch (style & 0x70) {
    case 16:
      box.setIcon(QMessageBox::Critical);
      break;
    case 32:
      box.setIcon(QMessageBox::Question);
      break;
    case 48:
      box.setIcon(QMessageBox::Warning);
      break;
    case 64:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  // The style object belongs to the box and goes after the box's buttons.
  if (QDialogButtonBox* buttons = box.findChild<QDialogButtonBox*>()) {
    // The base style is named, not passed as a pointer: a QProxyStyle takes ownership of a style
    // object given to it, and this one belongs to the application.
    auto* order = new PlatformButtonOrder(QApplication::style()->name());
    order->setParent(&box);
    buttons->setStyle(order);
  }
  const std::vector<ButtonCode>& set = ButtonsOf(style);
  for (const ButtonCode& b : set) box.addButton(b.button);
  const std::size_t defaultIndex = static_cast<std::size_t>((style >> 8) & 0xF);
  // Works only after the buttons are added, since the box looks the default up among them. An
  // index past the set picks the first button.
  box.setDefaultButton(set[defaultIndex < set.size() ? defaultIndex : 0].button);
  box.setWindowModality(Qt::ApplicationModal);
  if (style & 4096) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

QTranslator* InstallQtTranslation(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  // For a Japanese locale this finds qtbase_ja. A translator that loads stays installed and lives
  // as long as app, its parent; one that fails is deleted here.
  if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    return translator;
  }
  delete translator;
  return nullptr;
}

int MessageBoxAnswer(const QMessageBox& box, int style) {
  const std::vector<ButtonCode>& set = ButtonsOf(style);
  const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
  for (const ButtonCode& b : set) {
    if (b.button == clicked) return b.code;
  }
  // Closed without a button: a lone button's answer, else Cancel.
  return set.size() == 1 ? set.front().code : 2;
}

}  // namespace vimbo::qt
