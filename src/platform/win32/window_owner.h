// The object a window of the program belongs to: given to CreateWindowExW
// as its creation parameter and kept in the window's user data from the
// first message on, so the window procedure can hand each message to it.
#pragma once

#include "platform/win32/windows_api.h"

namespace vimbo::win32 {

// Null before WM_NCCREATE (a few messages come earlier) and for a window
// created without its owner.
template <typename Owner>
Owner* WindowOwner(HWND hwnd, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace vimbo::win32
