// The platform of the tests: everything in memory, every call recorded, and
// every answer a user or the system would give scripted in advance.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vimbo::memory {

class MemoryPlatform : public Platform {
 public:
  // Settings store. A key absent from the map has nothing stored.
  std::map<Text, Text> settings;
  std::vector<std::pair<Text, Text>> settingWrites;

  // Clipboard: its text (nothing when empty) and every clear and set.
  struct ClipboardEvent {
    enum Kind { Clear, Set } kind;
    Text text;
  };
  std::optional<Text> clipboard = u"(held before)";
  // The formats the clipboard offers; another program left a picture too.
  std::vector<std::string> clipboardFormats = {"picture", "text"};
  std::vector<ClipboardEvent> clipboardLog;

  // Pictures by path; a path missing here cannot be loaded.
  std::map<Text, PictureSize> pictures;
  std::vector<Text> pictureLoads;

  // Message boxes: the answers to give, in order (OK when none is left),
  // and every box shown.
  struct Message {
    Text text;
    int style;
  };
  std::deque<int> messageAnswers;
  std::vector<Message> messages;

  // Pop-up menus: the item names to choose, in order ("" closes the menu
  // without a choice; no entry left also closes it), and every menu shown.
  std::deque<std::string> menuChoices;
  std::vector<std::string> menusShown;
  std::function<void()> whileMenuOpen;

  // Other windows on the desktop, by title, and every activation asked for.
  std::set<Text> otherWindowTitles;
  std::function<Text()> ownWindowTitle;
  std::vector<Text> activations;

  bool previousInstance = false;
  Text commandLine;

  struct ShellCall {
    WindowHandle owner;
    Text target;
  };
  std::vector<ShellCall> shellCalls;
  std::intptr_t shellResult = 42;

  struct NotifyCall {
    std::uint32_t message;
    NotifyIconData data;
  };
  std::vector<NotifyCall> notifyCalls;
  bool trayIconPresent = false;

  // The window's own procedure and the calls that reached it.
  struct ProcCall {
    WindowHandle window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  std::vector<ProcCall> ownProcCalls;
  static constexpr LResult kOwnProcResult = 4242;
  WndProcFn currentProc = nullptr;

  static constexpr WindowHandle kWindowHandle = 0x00C0FFEE;
  static constexpr IconHandle kIconHandle = 0x0000BEEF;
  std::vector<WindowHandle> unloadedWindows;
  bool programEnded = false;

  MemoryPlatform();

  // Delivers a message to the window through its current procedure.
  LResult SendMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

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

  // The window's own procedure, before any other is installed.
  static LResult OwnWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam);
};

}  // namespace vimbo::memory
