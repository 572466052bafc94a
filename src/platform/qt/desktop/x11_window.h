// What the window needs from X11 beyond Qt's own flags.
#pragma once

class QWidget;

namespace vimbo::qt {

// Asks the window manager to leave the window out of taskbars and pagers.
// Call while the window is not shown; does nothing off X11.
void KeepOffTaskbar(QWidget* window);

}  // namespace vimbo::qt
