// The pop-up menu built from the program's menu tree.
#pragma once

#include <vector>

#include "platform/win32/windows_api.h"
#include "ui/controls.h"

namespace vimbo::win32 {

// A pop-up menu with the items of menu: sub-menus for items that have
// items, separator lines, captions with their access keys, check marks.
// Hidden items are left out. A chosen item's command identifier is its index
// in commands plus one.
HMENU BuildPopupMenu(const MenuItem& menu, std::vector<const MenuItem*>& commands);

}  // namespace vimbo::win32
