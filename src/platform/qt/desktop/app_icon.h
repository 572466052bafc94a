// The program's own 32 by 32, 16-colour picture: the window's icon and the
// tray icon.
#pragma once

#include <QIcon>

namespace vimbo {

QIcon AppIcon();

}  // namespace vimbo
