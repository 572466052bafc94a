// Translations between the window's plain model and Qt: units, colours,
// fonts, mouse codes, dropped data and shell targets.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QUrl>
#include <Qt>
#include <cstdint>

#include "core/color_code.h"
#include "ui/controls.h"
#include "ui/frmColor.h"

class QMimeData;

namespace vimbo::qt {

int TwipsToPixels(double twips);
QRect TwipsToPixels(const Rect& rect);
float PixelsToTwips(double pixels);

// A colour value of the model; a system colour (high bit set) is taken from
// the application's palette.
QColor ToQColor(ColorValue value);

// Maps the designed Japanese faces to the Japanese fonts installed here.
void InstallFontSubstitutions();
// The font of controls that the design gives none: the desktop's family at
// the size the design's boxes were drawn for, the 8 pt system font of a
// control at 96 dots per inch (11 pixels), whatever size the desktop uses.
// Sizes in pixels grow with the scale factor as the window's twips do.
constexpr int kDefaultControlFontPixels = 11;
QFont DefaultControlFont();

// The model's font; an empty face gives DefaultControlFont.
QFont ToQFont(const Font& font);

// Mouse button and shift codes as the handlers take them: left 1, right 2,
// middle 4 (0 for any other button); shift 1, control 2, alt 4.
std::int16_t ButtonCode(Qt::MouseButton button);
std::int16_t ButtonsCode(Qt::MouseButtons buttons);
std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers);

// The drop effects a drag source allows: copy 1, move 2, link 4.
std::int32_t DropEffects(Qt::DropActions actions);

// A file list when the data's text/uri-list names local files: those files,
// in their order (remote addresses among them are passed over). Remote
// addresses alone and plain text are not a file list.
DataObject DataObjectFromMime(const QMimeData* mime);

// What a shell target opens: a Web or mail address as it stands, anything
// else as the path of an existing local file. Invalid when there is
// nothing to open.
QUrl ShellTargetUrl(const QString& target);

}  // namespace vimbo::qt
