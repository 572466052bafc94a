/*
 * Copies a tree of menu items into a QMenu, recursing into sub-menus, and records which item each
 * action stands for. The map holds bare pointers, so the tree must outlive its use.
 */
#include "platform/qt/desktop/popup_menu.h"

#include "platform/qt/services/qt_text.h"

namespace vimbo::qt {

void FillMenu(QMenu& menu, const MenuItem& tree, MenuActions& actions) {
  for (const MenuItem* item : tree.items) {
    if (item == nullptr || !item->visible) continue;
    if (item->IsSeparator()) {
      menu.addSeparator();
      continue;
    }
    const QString caption = ToQString(item->caption);
    if (!item->items.empty()) {
      QMenu* sub = menu.addMenu(caption);
      sub->setEnabled(item->enabled);
      actions[sub->menuAction()] = item;
      FillMenu(*sub, *item, actions);
      continue;
    }
    QAction* action = menu.addAction(caption);
    action->setEnabled(item->enabled);
    // Unchecked items stay non-checkable, so a style has no empty box to draw beside them.
    if (item->checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    actions[action] = item;
  }
}

}  // namespace vimbo::qt
