// What the in-process tests share: a platform that keeps away from the
// program's own settings and instance, and the clipboard's text.
#pragma once

#include <algorithm>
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

// Runs the test's message loop until done() holds; false when it still does
// not after the time, which only a broken program takes.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs = 10000) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  DrainMessages();
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    // A message wakes the loop at once; a condition that changes without
    // one (a thread's end) is looked at again soon.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    DrainMessages();
  }
  return true;
}

// Whether the window answers a message another thread sends it while this
// thread runs its message loop, as the system's "not responding" check does.
inline bool AnswersAnotherThread(HWND window) {
  struct Ask {
    HWND window;
    LRESULT answered = 0;
  } ask{window};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* parameter) -> DWORD {
        auto* a = static_cast<Ask*>(parameter);
        DWORD_PTR result = 0;
        a->answered = SendMessageTimeoutW(a->window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        return 0;
      },
      &ask, 0, nullptr);
  if (thread == nullptr) return false;
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    DrainMessages();
  }
  CloseHandle(thread);
  return ask.answered != 0;
}

}  // namespace vimbo::win32::test
