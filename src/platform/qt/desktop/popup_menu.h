// The window's pop-up menu, built from the model's menu tree.
#pragma once

#include <QMenu>
#include <map>

#include "ui/controls.h"

namespace vimbo::qt {

using MenuActions = std::map<const QAction*, const MenuItem*>;

// Adds the visible items of the tree to the menu: captions with their
// access keys, check marks, separators and sub-menus. Every command line
// gets an action, so choosing any of them closes the menu; actions maps
// each one back to its item.
void FillMenu(QMenu& menu, const MenuItem& tree, MenuActions& actions);

}  // namespace vimbo::qt
