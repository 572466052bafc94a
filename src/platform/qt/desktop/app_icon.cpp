/*
 * Builds one QIcon from PNG renderings held in the program, so the icon needs no file at run time.
 */
#include "platform/qt/desktop/app_icon.h"

#include <QPixmap>

#include "vimbo_icon_data.h"

namespace vimbo::qt {

QIcon AppIcon() {
  QIcon icon;
  for (const icon_data::Rendering& rendering : icon_data::kRenderings) {
    QPixmap pixmap;
    pixmap.loadFromData(rendering.png, static_cast<uint>(rendering.length), "PNG");
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace vimbo::qt
