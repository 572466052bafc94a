#include "platform/win32/win32_platform.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "core/command_line.h"
#include "platform/win32/menu.h"
#include "platform/win32/paths.h"
#include "ui/identity.h"

namespace vimbo::win32 {
namespace {

constexpr int kIconResource = 1;

// The program's window procedures put in front of windows' own. The
// system calls ProgramProcThunk, which hands each message to the program's
// procedure in its own form; the program passes it on through the
// procedure that SetWindowLongA gave it, PassToReplaced, which calls the
// window's replaced procedure.
struct InstalledProc {
  WndProcFn program = nullptr;
  WNDPROC replaced = nullptr;
  FormWindow* view = nullptr;
};

std::map<HWND, InstalledProc>& Installed() {
  static std::map<HWND, InstalledProc> installed;
  return installed;
}

LResult PassToReplaced(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
  HWND hwnd = ToHwnd(window);
  auto it = Installed().find(hwnd);
  if (it == Installed().end()) return DefWindowProcW(hwnd, message, wParam, lParam);
  return CallWindowProcW(it->second.replaced, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ProgramProcThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = Installed().find(hwnd);
  if (it == Installed().end()) return DefWindowProcW(hwnd, message, wParam, lParam);
  const InstalledProc installed = it->second;
  const LRESULT result = installed.program(ToHandle32(hwnd), message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    Installed().erase(hwnd);
  } else if (installed.view) {
    // The program's procedure may have changed the form (the tray's left
    // press shows it).
    installed.view->Sync();
  }
  return result;
}

}  // namespace

NOTIFYICONDATAW ToNotifyIconData(const NotifyIconData& data) {
  NOTIFYICONDATAW nid{};
  // The program's record is the first, 88-byte form; the system's wide
  // record has its own size. An empty record stays empty.
  nid.cbSize = data.cbSize == 0 ? 0 : sizeof nid;
  nid.hWnd = ToHwnd(data.hWnd);
  nid.uID = data.uID;
  nid.uFlags = data.uFlags;
  nid.uCallbackMessage = data.uCallbackMessage;
  nid.hIcon = ToHicon(data.hIcon);
  const std::size_t length = strnlen(data.szTip, sizeof data.szTip);
  const std::wstring tip = Wide(FromUtf8(std::string_view(data.szTip, length)));
  const std::size_t copied = std::min(tip.size(), std::size(nid.szTip) - 1);
  std::memcpy(nid.szTip, tip.data(), copied * sizeof(wchar_t));
  nid.szTip[copied] = L'\0';
  return nid;
}

Win32Platform::Win32Platform(HINSTANCE instance) : Win32Platform(instance, Options{}) {}

Win32Platform::Win32Platform(HINSTANCE instance, Options options)
    : instance_(instance),
      options_(std::move(options)),
      delivery_(options_.measure ? options_.measure
                                 : [](const Text& path) { return MeasurePicture(Wide(path)); }) {
  delivery_.SetTimeLimit(options_.measureTimeLimit);
  // Shared: the system owns it and frees it with the program, so the window
  // class that keeps it (registered once for all the program's windows)
  // never holds a freed icon.
  icon_ = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 32, 32, LR_SHARED));
  if (icon_ == nullptr) icon_ = LoadIconW(nullptr, IDI_APPLICATION);
}

Win32Platform::~Win32Platform() { window_.reset(); }

void Win32Platform::Attach(frmColor& form) {
  if (window_) window_->Attach(form);
}

int Win32Platform::RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab and the arrow keys move between the controls as in a dialog.
    HWND form = window_ ? window_->hwnd() : nullptr;
    if (form && !window_->destroyed() && IsDialogMessageW(form, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

void Win32Platform::SyncWindow() {
  if (window_) window_->Sync();
}

// ---- Settings ---------------------------------------------------------------

Text Win32Platform::ReadSetting(const Text& key, const Text& defaultText) {
  RegistryKey settings;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, options_.settingsKey.c_str(), 0, KEY_QUERY_VALUE,
                    settings.put()) != ERROR_SUCCESS) {
    return defaultText;
  }
  // Only a string value counts; a value of another type (an expandable or
  // multiple string included) or one that cannot be read is nothing stored.
  const std::wstring name = Wide(key);
  DWORD type = 0, bytes = 0;
  LSTATUS status = RegQueryValueExW(settings.get(), name.c_str(), nullptr, &type, nullptr, &bytes);
  std::wstring value;
  if (status == ERROR_SUCCESS && type == REG_SZ) {
    value.resize(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    status = RegQueryValueExW(settings.get(), name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(value.data()), &bytes);
  }
  if (status != ERROR_SUCCESS || type != REG_SZ) return defaultText;
  // The stored text may or may not end with its NUL.
  value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
  return FromWide(value);
}

void Win32Platform::WriteSetting(const Text& key, const Text& text) {
  RegistryKey settings;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, options_.settingsKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, settings.put(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  const std::wstring name = Wide(key), value = Wide(text);
  RegSetValueExW(settings.get(), name.c_str(), 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// ---- Clipboard --------------------------------------------------------------

bool Win32Platform::OpenClipboardBriefly() {
  HWND owner = window_ && !window_->destroyed() ? window_->hwnd() : nullptr;
  for (int attempt = 0; attempt < options_.clipboardTries; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(options_.clipboardPauseMs);
  }
  return false;
}

void Win32Platform::ClearClipboard() {
  if (!OpenClipboardBriefly()) return;
  EmptyClipboard();
  CloseClipboard();
}

void Win32Platform::SetClipboardText(const Text& text) {
  if (!OpenClipboardBriefly()) return;
  // Emptying makes this window the owner, which setting data needs.
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  bool filled = false;
  if (memory) {
    const LockedGlobal target(memory.get());
    if (target.data()) {
      const std::wstring wide = Wide(text);
      std::memcpy(target.data(), wide.c_str(), bytes);
      filled = true;
    }
  }
  // The clipboard owns the block once it took it.
  if (filled && SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr) memory.release();
  CloseClipboard();
}

// ---- Pictures ---------------------------------------------------------------

std::optional<PictureSize> Win32Platform::LoadPictureFile(const Text& path) {
  return delivery_.LoadPicture(path);
}

// ---- Messages, activation, instances, command line, shell -----------------

int Win32Platform::ShowMessage(const Text& text, int style) {
  SyncWindow();
  HWND owner = window_ && !window_->destroyed() && IsWindowVisible(window_->hwnd())
                   ? window_->hwnd()
                   : nullptr;
  return MessageBoxW(owner, Wide(text).c_str(), Wide(identity::kApplicationTitle).c_str(),
                     static_cast<UINT>(style));
}

bool Win32Platform::ActivateWindowByTitle(const Text& title) {
  // The window's own caption must be current: the second copy renames its
  // window before it looks for the first copy's.
  SyncWindow();
  HWND target = FindWindowW(nullptr, Wide(title).c_str());
  if (target == nullptr) return false;
  if (IsIconic(target)) {
    ShowWindow(target, SW_RESTORE);
  } else if (!IsWindowVisible(target)) {
    ShowWindow(target, SW_SHOW);
  }
  SetWindowPos(target, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  BringWindowToTop(target);
  SetForegroundWindow(target);
  return true;
}

bool Win32Platform::PreviousInstanceRunning() {
  if (!instanceChecked_) {
    instanceChecked_ = true;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, options_.instanceName.c_str());
    const DWORD error = GetLastError();
    instanceMutex_.reset(mutex);
    // A copy at another integrity level (run as administrator, say) made a
    // mutex this copy may not open: it is running all the same.
    previousInstance_ =
        instanceMutex_ ? error == ERROR_ALREADY_EXISTS : error == ERROR_ACCESS_DENIED;
  }
  return previousInstance_;
}

Text Win32Platform::CommandLineText() {
  return ArgumentsAfterProgramName(
      FromWide(options_.commandLine ? options_.commandLine->c_str() : GetCommandLineW()));
}

std::intptr_t Win32Platform::ShellOpen(WindowHandle owner, const Text& target) {
  // Outside text (the command line) reaches the shell only as an address or
  // an existing local file, never as another scheme's handler or a path to
  // another machine.
  const std::optional<std::wstring> checked = ShellTarget(Wide(target));
  if (!checked) return SE_ERR_FNF;
  if (options_.shellExecute) return options_.shellExecute(ToHwnd(owner), *checked);
  HINSTANCE result =
      ShellExecuteW(ToHwnd(owner), nullptr, checked->c_str(), nullptr, L"c:\\", SW_SHOWNORMAL);
  return reinterpret_cast<std::intptr_t>(result);
}

// ---- Tray and window procedure ----------------------------------------------

bool Win32Platform::Shell_NotifyIconA(std::uint32_t message, const NotifyIconData& data) {
  NOTIFYICONDATAW nid = ToNotifyIconData(data);
  if (nid.cbSize == 0) return false;  // a record never filled names no icon
  return Shell_NotifyIconW(message, &nid) != FALSE;
}

WndProcFn Win32Platform::SetWindowLongA(WindowHandle window, std::int32_t index,
                                        WndProcFn newProc) {
  HWND hwnd = ToHwnd(window);
  if (index != GWL_WNDPROC || newProc == nullptr || !IsWindow(hwnd)) return nullptr;
  auto it = Installed().find(hwnd);
  if (it != Installed().end()) {
    // A procedure of the program is already in front: the new one replaces
    // it and gets it as the previous one.
    WndProcFn previous = it->second.program;
    it->second.program = newProc;
    return previous;
  }
  InstalledProc installed;
  installed.program = newProc;
  installed.replaced = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  installed.view = window_ && window_->hwnd() == hwnd ? window_.get() : nullptr;
  Installed()[hwnd] = installed;
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgramProcThunk));
  return &PassToReplaced;
}

LResult Win32Platform::CallWindowProcA(WndProcFn previous, WindowHandle window,
                                       std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam) {
  if (previous == nullptr) return DefWindowProcW(ToHwnd(window), message, wParam, lParam);
  return previous(window, message, wParam, lParam);
}

// ---- Forms runtime ----------------------------------------------------------

WindowHandle Win32Platform::CreateWindowHandle() {
  window_ = std::make_unique<FormWindow>(
      instance_, icon_,
      options_.decodePreview ? options_.decodePreview : PreviewDecoder(&DecodePreviewPicture),
      delivery_);
  return ToHandle32(window_->Create());
}

IconHandle Win32Platform::WindowIcon() { return ToIcon32(icon_); }

const MenuItem* Win32Platform::PopupMenu(const MenuItem& menu) {
  if (!window_ || window_->destroyed()) return nullptr;
  SyncWindow();
  std::vector<const MenuItem*> commands;
  const MenuHandle popup(BuildPopupMenu(menu, commands));
  // At the place of the press that opened it.
  const DWORD at = GetMessagePos();
  HWND owner = window_->hwnd();
  // The menu closes when the user clicks elsewhere only if its owner is the
  // foreground window.
  SetForegroundWindow(owner);
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(
      popup.get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, static_cast<short>(LOWORD(at)),
      static_cast<short>(HIWORD(at)), 0, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  if (chosen == 0 || chosen > commands.size()) return nullptr;
  return commands[chosen - 1];
}

void Win32Platform::UnloadWindow(WindowHandle window) {
  if (window_ && window_->hwnd() == ToHwnd(window)) window_->Destroy();
}

void Win32Platform::EndProgram() { PostQuitMessage(0); }

}  // namespace vimbo::win32
