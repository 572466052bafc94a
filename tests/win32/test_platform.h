// What the in-process tests share: a platform that keeps away from the
// program's own settings and instance, and the clipboard's text.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "platform/win32/win32_platform.h"

namespace vimbo::win32::test {

inline constexpr wchar_t kTestKey[] = L"Software\\Vimbo\\VimboColorTest";

inline Win32Platform::Options TestOptions() {
  Win32Platform::Options options;
  options.settingsKey = kTestKey;
  options.instanceName = L"Local\\Vimbo.VimboColor.Test." + std::to_wstring(GetCurrentProcessId());
  options.commandLine = L"vimbo-color.exe";
  return options;
}

inline std::optional<std::wstring> ClipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

inline void PutOnClipboard(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// Takes the quit messages of unloaded windows off the test's queue.
inline void DrainMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message != WM_QUIT) DispatchMessageW(&message);
  }
}

}  // namespace vimbo::win32::test
