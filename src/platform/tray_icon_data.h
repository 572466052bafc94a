// The tray record in the first, 88-byte form of the shell's notify-icon
// structure. The program keeps this layout on every platform; each platform
// layer fills the system's own structure from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vimbo {

constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_DELETE = 2;
constexpr std::uint32_t NIF_MESSAGE = 1;
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;
constexpr std::uint32_t kTrayCallbackMessage = 1280;
constexpr std::intptr_t WM_LBUTTONDOWN = 513;
constexpr std::intptr_t WM_RBUTTONDOWN = 516;
constexpr std::int32_t GWL_WNDPROC = -4;

struct NotifyIconData {
  std::uint32_t cbSize = 0;
  std::uint32_t hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  std::uint32_t hIcon = 0;
  // The tip in the system's narrow encoding (UTF-8 here), ended by a NUL.
  char szTip[64] = {};
};

static_assert(sizeof(NotifyIconData) == 88);
static_assert(offsetof(NotifyIconData, cbSize) == 0);
static_assert(offsetof(NotifyIconData, hWnd) == 4);
static_assert(offsetof(NotifyIconData, uID) == 8);
static_assert(offsetof(NotifyIconData, uFlags) == 12);
static_assert(offsetof(NotifyIconData, uCallbackMessage) == 16);
static_assert(offsetof(NotifyIconData, hIcon) == 20);
static_assert(offsetof(NotifyIconData, szTip) == 24);

}  // namespace vimbo
