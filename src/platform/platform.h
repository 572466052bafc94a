// The services the program takes from the windowing platform and the shell,
// behind one interface. Handlers call only this; each platform (Qt, Win32,
// the in-memory one of the tests) implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/image_tags.h"
#include "core/text.h"
#include "platform/tray_icon_data.h"

namespace vimbo {

struct MenuItem;

// Window and icon handles are 32-bit values, as the tray record holds them.
using WindowHandle = std::uint32_t;
using IconHandle = std::uint32_t;
using LResult = std::intptr_t;
using WndProcFn = LResult (*)(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);

// Message-box styles and answers the program uses.
constexpr int MB_OKCANCEL = 1;
constexpr int MB_ICONINFORMATION = 64;
constexpr int MB_SYSTEMMODAL = 4096;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// The targets ShellOpen hands over as addresses (Web pages and mail, the
// scheme in any case); every other target must name an existing local file.
inline bool IsShellAddress(TextView target) {
  const Text scheme = UpperAscii(target.substr(0, 7));
  return scheme.starts_with(u"HTTP:") || scheme.starts_with(u"HTTPS:") ||
         scheme.starts_with(u"MAILTO:");
}

class Platform {
 public:
  virtual ~Platform() = default;

  // Per-user settings, application "Vimbo", section "VimboColor".
  virtual Text ReadSetting(const Text& key, const Text& defaultText) = 0;
  virtual void WriteSetting(const Text& key, const Text& text) = 0;

  virtual void ClearClipboard() = 0;
  virtual void SetClipboardText(const Text& text) = 0;

  // A BMP, JPEG or GIF file's picture size in twips; nothing for the empty
  // text or a file that cannot be read as one.
  virtual std::optional<PictureSize> LoadPictureFile(const Text& path) = 0;

  // A modal box titled with the application title; gives the button pressed.
  virtual int ShowMessage(const Text& text, int style) = 0;

  virtual bool ActivateWindowByTitle(const Text& title) = 0;
  virtual bool PreviousInstanceRunning() = 0;
  virtual Text CommandLineText() = 0;

  // Hands the target to the shell: no verb, no parameters, working
  // directory "c:\", shown normally. Gives the shell's result.
  virtual std::intptr_t ShellOpen(WindowHandle owner, const Text& target) = 0;

  virtual bool Shell_NotifyIconA(std::uint32_t message, const NotifyIconData& data) = 0;
  virtual WndProcFn SetWindowLongA(WindowHandle window, std::int32_t index, WndProcFn newProc) = 0;
  virtual LResult CallWindowProcA(WndProcFn previous, WindowHandle window, std::uint32_t message,
                                  std::uintptr_t wParam, std::intptr_t lParam) = 0;

  // The forms runtime.
  virtual WindowHandle CreateWindowHandle() = 0;
  virtual IconHandle WindowIcon() = 0;
  // Pops up the items of the menu at the mouse position and waits until it
  // closes; gives the item chosen, if any.
  virtual const MenuItem* PopupMenu(const MenuItem& menu) = 0;
  // The window was unloaded: the platform takes down what shows it.
  virtual void UnloadWindow(WindowHandle window) = 0;
  // Ends the program once the current handler has returned.
  virtual void EndProgram() = 0;
};

}  // namespace vimbo
