#include "platform/qt/desktop/app_icon.h"

#include <QPixmap>

#include "vimbo-color.xpm"

namespace vimbo {

QIcon AppIcon() { return QIcon(QPixmap(vimbo_color_xpm)); }

}  // namespace vimbo
