// The program's icon: the 32 by 32, 16-colour picture, which the window and
// the tray show, with renderings of the same picture from 16 to 256 pixels,
// so that a screen at any scale gets a sharp one.
#pragma once

#include <QIcon>

namespace vimbo::qt {

QIcon AppIcon();

}  // namespace vimbo::qt
