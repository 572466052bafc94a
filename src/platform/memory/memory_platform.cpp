/*
 * Each call is answered from public fields that are filled beforehand, and most calls also append
 * their arguments to a log that can be read afterwards. Stored values come from maps, while
 * message-box and menu answers are taken from the front of queues, so their order must match the
 * order of the calls. Window messages go from SendMessage to currentProc, which SetWindowLongA
 * swaps; a replacement reaches the original procedure by passing the returned pointer to
 * CallWindowProcA. Nothing here takes a lock.
 */
#include "platform/memory/memory_platform.h"

#include "ui/controls.h"

namespace vimbo::memory {
namespace {

// Searches depth first, testing an item before its children, so among duplicate names the first in
// that order wins. The menu passed in is never itself a match.
const MenuItem* FindItem(const MenuItem& menu, const std::string& name) {
  for (const MenuItem* item : menu.items) {
    if (item->name == name) return item;
    if (const MenuItem* found = FindItem(*item, name)) return found;
  }
  return nullptr;
}

}  // namespace

MemoryPlatform::MemoryPlatform() { currentProc = &OwnWindowProc; }

LResult MemoryPlatform::OwnWindowProc(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return kOwnProcResult;
}

// Before any replacement this returns 4242 and leaves ownProcCalls empty, since only
// CallWindowProcA records there.
LResult MemoryPlatform::SendMessage(std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam) {
  return currentProc(kWindowHandle, message, wParam, lParam);
}

Text MemoryPlatform::ReadSetting(const Text& key, const Text& defaultText) {
  auto it = settings.find(key);
  return it == settings.end() ? defaultText : it->second;
}

void MemoryPlatform::WriteSetting(const Text& key, const Text& text) {
  settings[key] = text;
  settingWrites.emplace_back(key, text);
}

void MemoryPlatform::ClearClipboard() {
  clipboard.reset();
  clipboardFormats.clear();
  clipboardLog.push_back({ClipboardEvent::Clear, {}});
}

void MemoryPlatform::SetClipboardText(const Text& text) {
  clipboard = text;
  // Replaces the whole list, so a picture format held before is gone, as when a real clipboard
  // changes owner.
  clipboardFormats = {"text"};
  clipboardLog.push_back({ClipboardEvent::Set, text});
}

std::optional<PictureSize> MemoryPlatform::LoadPictureFile(const Text& path) {
  // Logged before the lookup, so failed loads are recorded too.
  pictureLoads.push_back(path);
  auto it = pictures.find(path);
  if (it == pictures.end()) return std::nullopt;
  return it->second;
}

int MemoryPlatform::ShowMessage(const Text& text, int style) {
  messages.push_back({text, style});
  // With answers {2}, the first box gives 2 and the later ones IDOK.
  if (messageAnswers.empty()) return IDOK;
  int answer = messageAnswers.front();
  messageAnswers.pop_front();
  return answer;
}

bool MemoryPlatform::ActivateWindowByTitle(const Text& title) {
  activations.push_back(title);
  // The function is tested first because calling an empty std::function throws.
  if (ownWindowTitle && ownWindowTitle() == title) return true;
  return otherWindowTitles.count(title) != 0;
}

bool MemoryPlatform::PreviousInstanceRunning() { return previousInstance; }

Text MemoryPlatform::CommandLineText() { return commandLine; }

std::intptr_t MemoryPlatform::ShellOpen(WindowHandle owner, const Text& target) {
  shellCalls.push_back({owner, target});
  return shellResult;
}

bool MemoryPlatform::Shell_NotifyIconA(std::uint32_t message, const NotifyIconData& data) {
  notifyCalls.push_back({message, data});
  // The shell finds an icon by its window and identifier.
  bool matches = data.cbSize == sizeof(NotifyIconData) && data.hWnd == kWindowHandle;
  // Add, add, delete, delete gives true, false, true, false.
  if (message == NIM_ADD && matches && !trayIconPresent) return trayIconPresent = true;
  if (message == NIM_DELETE && matches && trayIconPresent) {
    trayIconPresent = false;
    return true;
  }
  return false;
}

WndProcFn MemoryPlatform::SetWindowLongA(WindowHandle, std::int32_t index, WndProcFn newProc) {
  if (index != GWL_WNDPROC) return nullptr;
  WndProcFn previous = currentProc;
  currentProc = newProc;
  return previous;
}

LResult MemoryPlatform::CallWindowProcA(WndProcFn previous, WindowHandle window,
                                        std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t lParam) {
  if (previous == &OwnWindowProc) ownProcCalls.push_back({window, message, wParam, lParam});
  return previous ? previous(window, message, wParam, lParam) : 0;
}

WindowHandle MemoryPlatform::CreateWindowHandle() { return kWindowHandle; }

IconHandle MemoryPlatform::WindowIcon() { return kIconHandle; }

const MenuItem* MemoryPlatform::PopupMenu(const MenuItem& menu) {
  menusShown.push_back(menu.name);
  // Runs before the queue is looked at, so the callback can still supply the choice for this menu.
  if (whileMenuOpen) whileMenuOpen();
  if (menuChoices.empty()) return nullptr;
  std::string choice = menuChoices.front();
  menuChoices.pop_front();
  // The empty name is handled apart, or it could match an item whose name is empty.
  return choice.empty() ? nullptr : FindItem(menu, choice);
}

void MemoryPlatform::UnloadWindow(WindowHandle window) { unloadedWindows.push_back(window); }

void MemoryPlatform::EndProgram() { programEnded = true; }

}  // namespace vimbo::memory
