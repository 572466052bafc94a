// The platform services on Windows, through the system's own wide-character
// (W) functions, and the window that shows frmColor.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/image_tags.h"
#include "measure/parallel_measure.h"
#include "platform/win32/form_window.h"
#include "platform/win32/measured_delivery.h"
#include "platform/win32/pictures.h"
#include "platform/win32/windows_api.h"
#include "ui/frmColor.h"

namespace vimbo::win32 {

class Win32Platform : public Platform {
 public:
  struct Options {
    // The per-user settings key under HKEY_CURRENT_USER.
    std::wstring settingsKey = L"Software\\Vimbo\\VimboColor";
    // The named mutex that marks a running copy, one per session.
    std::wstring instanceName = L"Local\\Vimbo.VimboColor.Instance";
    // Tries of a clipboard that another program holds open, and the pause
    // between them.
    int clipboardTries = 10;
    DWORD clipboardPauseMs = 20;
    // The command line to take the argument text from, in place of the
    // process's own (GetCommandLineW).
    std::optional<std::wstring> commandLine;
    // What opens a target that ShellOpen has checked, in place of
    // ShellExecuteW; gives the shell's result code.
    std::function<std::intptr_t(HWND owner, const std::wstring& target)> shellExecute;
    // What measures a picture (on worker threads) and decodes a preview (on
    // a thread of its own), in place of the header reader and the codecs;
    // and how long one file may take to measure.
    MeasurePictureFn measure;
    PreviewDecoder decodePreview;
    std::chrono::milliseconds measureTimeLimit = kMeasureTimeLimit;
  };

  explicit Win32Platform(HINSTANCE instance);
  Win32Platform(HINSTANCE instance, Options options);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Creates the controls of the form's design on the window that the form's
  // construction created. Call once, before the form's load handler.
  void Attach(frmColor& form);
  // Runs the message loop until the program ends; gives its exit code.
  int RunMessageLoop();
  FormWindow* Window() const { return window_.get(); }
  MeasuredDelivery& Delivery() { return delivery_; }

  Text ReadSetting(const Text& key, const Text& defaultText) override;
  void WriteSetting(const Text& key, const Text& text) override;
  void ClearClipboard() override;
  void SetClipboardText(const Text& text) override;
  std::optional<PictureSize> LoadPictureFile(const Text& path) override;
  int ShowMessage(const Text& text, int style) override;
  bool ActivateWindowByTitle(const Text& title) override;
  bool PreviousInstanceRunning() override;
  Text CommandLineText() override;
  std::intptr_t ShellOpen(WindowHandle owner, const Text& target) override;
  bool Shell_NotifyIconA(std::uint32_t message, const NotifyIconData& data) override;
  WndProcFn SetWindowLongA(WindowHandle window, std::int32_t index, WndProcFn newProc) override;
  LResult CallWindowProcA(WndProcFn previous, WindowHandle window, std::uint32_t message,
                          std::uintptr_t wParam, std::intptr_t lParam) override;
  WindowHandle CreateWindowHandle() override;
  IconHandle WindowIcon() override;
  const MenuItem* PopupMenu(const MenuItem& menu) override;
  void UnloadWindow(WindowHandle window) override;
  void EndProgram() override;

 private:
  bool OpenClipboardBriefly();
  void SyncWindow();

  HINSTANCE instance_;
  Options options_;
  HICON icon_ = nullptr;
  KernelHandle instanceMutex_;
  bool instanceChecked_ = false;
  bool previousInstance_ = false;
  MeasuredDelivery delivery_;
  std::unique_ptr<FormWindow> window_;
};

// The system's notify-icon record filled from the program's tray record;
// the tip turns from UTF-8 into wide characters.
NOTIFYICONDATAW ToNotifyIconData(const NotifyIconData& data);

}  // namespace vimbo::win32
