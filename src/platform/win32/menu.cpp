/*
 * Turns a tree of menu items into a native pop-up menu, recursing for sub-menus while one shared
 * list collects the choosable items.
 */
#include "platform/win32/menu.h"

namespace vimbo::win32 {

HMENU BuildPopupMenu(const MenuItem& menu, std::vector<const MenuItem*>& commands) {
  HMENU popup = CreatePopupMenu();
  for (const MenuItem* item : menu.items) {
    if (!item->visible) continue;
    if (item->IsSeparator()) {
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (item->checked) flags |= MF_CHECKED;
    if (!item->enabled) flags |= MF_GRAYED;
    UINT_PTR id = 0;
    if (!item->items.empty()) {
      flags |= MF_POPUP;
      id = reinterpret_cast<UINT_PTR>(BuildPopupMenu(*item, commands));
    } else {
      commands.push_back(item);
      // Taken after the push, so the first command gets 1 and 0 stays free for a menu closed
      // without a choice.
      id = commands.size();
    }
    const std::wstring caption = Wide(item->caption);
    AppendMenuW(popup, flags, id, caption.c_str());
  }
  return popup;
}

}  // namespace vimbo::win32
