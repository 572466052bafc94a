// The Windows headers, included after the program's own headers whose names
// <windows.h> would turn into macros: the platform interface and the tray
// record name some constants as the system does (NIM_ADD, IDOK,
// WM_LBUTTONDOWN...). Every file of the Win32 layer includes this header
// instead of <windows.h>, and the program's other headers it uses itself.
#pragma once

// clang-format off
#include "core/color_code.h"
#include "core/text.h"
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wincodec.h>
// clang-format on

#include <string>
#include <string_view>

namespace vimbo::win32 {

// The program's texts are UTF-16, as the system's wide-character texts are.
inline std::wstring Wide(TextView text) { return std::wstring(text.begin(), text.end()); }

inline Text FromWide(std::wstring_view text) { return Text(text.begin(), text.end()); }

// Window and icon handles are 32-bit values in the program; the system
// keeps user handles within 32 bits, sign-extended on 64-bit Windows.
inline WindowHandle ToHandle32(HWND window) {
  return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}
inline HWND ToHwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(window)));
}
inline IconHandle ToIcon32(HICON icon) {
  return static_cast<IconHandle>(reinterpret_cast<std::uintptr_t>(icon));
}
inline HICON ToHicon(IconHandle icon) {
  return reinterpret_cast<HICON>(static_cast<std::intptr_t>(static_cast<std::int32_t>(icon)));
}

// A colour value of the program as the system's COLORREF; a system colour
// (high bit set, the index in the low byte) is looked up.
inline COLORREF ToColorRef(ColorValue color) {
  const auto bits = static_cast<std::uint32_t>(color);
  if (bits & 0x80000000u) return GetSysColor(static_cast<int>(bits & 0xFFu));
  return static_cast<COLORREF>(bits & 0x00FFFFFFu);
}

}  // namespace vimbo::win32
