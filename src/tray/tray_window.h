// The window the tray icon serves, as its window procedure sees it: the
// tray needs only to show the window, to unload it and its platform, so it
// does not depend on the window's own code.
#pragma once

#include "platform/platform.h"

namespace vimbo {

class TrayWindow {
 public:
  virtual void Show() = 0;
  virtual void Unload() = 0;
  virtual Platform& platform() = 0;

  // The window that registered this handle; nullptr if none (or gone).
  static TrayWindow* FromHandle(WindowHandle window);

 protected:
  TrayWindow() = default;
  ~TrayWindow() = default;
  TrayWindow(const TrayWindow&) = delete;
  TrayWindow& operator=(const TrayWindow&) = delete;

  // Makes the window found by its handle, until it goes.
  void RegisterHandle(WindowHandle window);
  void UnregisterHandle(WindowHandle window);
};

}  // namespace vimbo
