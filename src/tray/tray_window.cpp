/*
 * Maps window handles to the forms that own them, so a window procedure given only a handle can
 * reach its form.
 */
#include "tray/tray_window.h"

#include <map>

namespace vimbo {
namespace {

std::map<WindowHandle, TrayWindow*>& Windows() {
  static std::map<WindowHandle, TrayWindow*> windows;
  return windows;
}

}  // namespace

TrayWindow* TrayWindow::FromHandle(WindowHandle window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second;
}

void TrayWindow::RegisterHandle(WindowHandle window) { Windows()[window] = this; }

void TrayWindow::UnregisterHandle(WindowHandle window) {
  auto it = Windows().find(window);
  // A handle registered since by another form stays with that form.
  if (it != Windows().end() && it->second == this) Windows().erase(it);
}

}  // namespace vimbo
