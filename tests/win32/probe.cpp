// A look from inside the Windows session, for the end-to-end checks: the
// clipboard's exact text (X sees CR LF as LF), a window's state and its
// controls, and a recorder for documents the shell opens.
//
// vimbo-probe clip                 the clipboard's text, UTF-8 (exit 3: none)
// vimbo-probe holdclip TEXT        puts TEXT on the clipboard and keeps it
//                                  there, owner alive, until another program
//                                  empties the clipboard (prints "held")
// vimbo-probe window TITLE         the top-level window's state (exit 1: none)
// vimbo-probe count TITLE          how many top-level windows have that title
// vimbo-probe menu                 how many pop-up menus are open
// vimbo-probe resources FILE       the program file's version record and icon
// vimbo-probe names TITLE          the name and value a screen reader reads
//                                  of each control of the window (oleacc)
// vimbo-probe record LOG ...       writes its command line and working
//                                  directory to LOG (a shell association)
// vimbo-probe controls             the window's controls as it numbers them:
//                                  "ID NAME" a line, in design order
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "platform/win32/windows_api.h"
#include "ui/frmColor.h"
#include "ui/structure.h"

namespace {

// Converts in two passes: the first call only measures the bytes, the second fills a string of
// that size. The length is passed explicitly, so no terminator is counted and zero characters
// inside the text survive. Empty text returns early because WideCharToMultiByte treats a zero
// length as an error.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes,
                      nullptr, nullptr);
  return out;
}

// Writes by length, so a zero byte does not end the output, and adds no newline; callers that want
// a line append their own.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// One line; CR and LF inside texts are written as \r and \n.
void Line(const std::wstring& text) {
  std::wstring escaped;
  for (wchar_t c : text) {
    if (c == L'\r') {
      escaped += L"\\r";
    } else if (c == L'\n') {
      escaped += L"\\n";
    } else {
      escaped += c;
    }
  }
  // The real newline is added after escaping, so each call gives exactly one line of output
  // whatever the text holds.
  Print(Utf8(escaped) + "\n");
}

// A message to another program's window, given up on when it does not
// answer within two seconds.
LRESULT Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  // Zero means the call failed or timed out. It becomes -1, the value list boxes also use for an
  // error (LB_ERR), so callers need one test for both. SMTO_ABORTIFHUNG returns early when the
  // receiving thread is already known to hang.
  if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result)) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

// The text as the window's procedure gives it, also for controls of
// another program (GetWindowText reads only captions there).
std::wstring WindowText(HWND hwnd) {
  const LRESULT length = Ask(hwnd, WM_GETTEXTLENGTH, 0, 0);
  // Covers both an empty text (0) and a window that gave no answer (-1).
  if (length <= 0) return {};
  // WM_GETTEXT counts the terminator in its buffer size, WM_GETTEXTLENGTH does not. For "OK" the
  // length is 2, the buffer 3, and the copied count 2.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied = Ask(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // The reported length may be larger than the real text, so the count actually copied decides the
  // final size. It also drops the terminator's place.
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  // Zeroed first, so a failed call yields an empty name instead of stray characters.
  wchar_t name[128] = {};
  GetClassNameW(hwnd, name, 128);
  return name;
}

int Clip() {
  bool opened = false;
  // Only one program can have the clipboard open at a time, so opening is tried up to 50 times
  // with 20 ms between, about one second in all. The assignment inside the condition ends the loop
  // on the first success.
  for (int i = 0; i < 50 && !(opened = OpenClipboard(nullptr)); ++i) Sleep(20);
  if (!opened) return 2;
  // Stays 3 when there is no Unicode text or it cannot be locked; 2 above means the clipboard
  // never opened.
  int status = 3;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The handle belongs to the clipboard, so it is locked and unlocked but not freed. The text
      // is printed before the unlock because the pointer is good only until then.
      Print(Utf8(text));
      GlobalUnlock(data);
      status = 0;
    }
  }
  CloseClipboard();
  return status;
}

LRESULT CALLBACK HolderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The system sends this to the clipboard's owner when someone empties the clipboard. It ends the
  // message loop in HoldClip, and with it the program.
  if (message == WM_DESTROYCLIPBOARD) PostQuitMessage(0);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A program that copied text and still runs, as the user's editor would.
int HoldClip(const std::wstring& text) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = HolderProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VimboClipboardHolder";
  RegisterClassW(&windowClass);
  // A message-only window: it never shows and EnumWindows does not list it, yet it can own the
  // clipboard.
  HWND owner = CreateWindowW(L"VimboClipboardHolder", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
  if (owner == nullptr || !OpenClipboard(owner)) return 2;
  // Emptying makes the window given to OpenClipboard the owner, so it has to come after the
  // opening and before the data is set.
  EmptyClipboard();
  // SetClipboardData needs movable memory. The size includes the terminator: "abc" takes 4
  // characters, 8 bytes.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  // Once this succeeds the system owns the memory, so it is not freed here.
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  // Printed only after the clipboard is closed, so a reader waiting for this word can open it at
  // once. The flush matters because the process goes on running and a piped stdout would keep the
  // line in its buffer.
  Print("held\n");
  std::fflush(stdout);
  // GetMessageW gives 0 for the quit message and -1 for an error; the test for more than zero
  // stops on both.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

// Passed by address through EnumWindows: the title goes in, the matching windows come out.
struct Search {
  std::wstring title;
  std::vector<HWND> found;
};

// A top-level window's title as the system keeps it: no message to a
// window whose program may be busy.
std::wstring Title(HWND hwnd) {
  wchar_t title[256] = {};
  GetWindowTextW(hwnd, title, 256);
  return title;
}

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  // The match is exact and case-sensitive, and hidden windows count too. Returning TRUE keeps the
  // enumeration going, so duplicates are all collected.
  if (Title(hwnd) == search->title) search->found.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> TopLevel(const std::wstring& title) {
  // A local is enough here because EnumWindows makes all its callbacks before it returns.
  Search search{title, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void Rect(const wchar_t* what, RECT r) {
  wchar_t line[160];
  // Prints left, top, width and height, not the right and bottom edges: 10, 20, 110, 70 comes out
  // as "10 20 100 50".
  std::swprintf(line, 160, L"%ls %ld %ld %ld %ld", what, r.left, r.top, r.right - r.left,
                r.bottom - r.top);
  Line(line);
}

BOOL CALLBACK DescribeChild(HWND child, LPARAM data) {
  HWND parent = reinterpret_cast<HWND>(data);
  // EnumChildWindows visits descendants at every depth. Only direct children are described; TRUE
  // skips the others without ending the walk.
  if (GetParent(child) != parent) return TRUE;
  RECT r{};
  GetWindowRect(child, &r);
  // Turns screen coordinates into the parent's client coordinates. The RECT is handed over as its
  // two corner points, hence the 2.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
  wchar_t head[200];
  std::swprintf(head, 200, L"child %ls id=%d visible=%d enabled=%d tabstop=%d rect=%ld,%ld,%ld,%ld",
                ClassOf(child).c_str(), GetDlgCtrlID(child), IsWindowVisible(child) ? 1 : 0,
                IsWindowEnabled(child) ? 1 : 0, (style & WS_TABSTOP) ? 1 : 0, r.left, r.top,
                r.right - r.left, r.bottom - r.top);
  // The control's text has no fixed limit, so it is appended to a string instead of being
  // formatted into the array.
  std::wstring text = head;
  const std::wstring cls = ClassOf(child);
  // Window class names ignore case, so the comparison does too.
  if (_wcsicmp(cls.c_str(), L"ScrollBar") == 0) {
    text += L" pos=" + std::to_wstring(GetScrollPos(child, SB_CTL));
  }
  text += L" text=" + WindowText(child);
  Line(text);
  if (_wcsicmp(cls.c_str(), L"ListBox") == 0) {
    // A list that does not answer gives -1, and the loop then runs zero times.
    const LRESULT count = Ask(child, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT length = Ask(child, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
      // Stops at the first item that cannot be read, such as when the list shrinks between the
      // calls.
      if (length < 0) break;
      std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
      const LRESULT copied =
          Ask(child, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
      item.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
      Line(L"item " + item);
    }
    // Prints -1 when nothing is selected, and also when the list does not answer.
    Line(L"selected " + std::to_wstring(Ask(child, LB_GETCURSEL, 0, 0)));
  }
  return TRUE;
}

int Window(const std::wstring& title) {
  std::vector<HWND> found = TopLevel(title);
  if (found.empty()) return 1;
  // With several windows of the same title, the first one enumerated is described.
  HWND hwnd = found.front();
  Line(L"visible " + std::to_wstring(IsWindowVisible(hwnd) ? 1 : 0));
  Line(L"foreground " + std::to_wstring(GetForegroundWindow() == hwnd ? 1 : 0));
  GUITHREADINFO thread{};
  // GetGUIThreadInfo fails unless the size is filled in first. It is used because GetFocus and
  // GetActiveWindow see only the calling thread's windows.
  thread.cbSize = sizeof thread;
  const DWORD threadId = GetWindowThreadProcessId(hwnd, nullptr);
  if (GetGUIThreadInfo(threadId, &thread)) {
    Line(L"active " + std::to_wstring(thread.hwndActive == hwnd ? 1 : 0));
    Line(L"focus " + (thread.hwndFocus ? ClassOf(thread.hwndFocus) + L" " +
                                             std::to_wstring(GetDlgCtrlID(thread.hwndFocus))
                                       : std::wstring(L"none")));
  }
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  wchar_t styles[120];
  std::swprintf(styles, 120, L"style %08lx", static_cast<unsigned long>(style));
  Line(styles);
  std::swprintf(styles, 120, L"exstyle %08lx", static_cast<unsigned long>(exStyle));
  Line(styles);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  Rect(L"outer", outer);
  RECT client{};
  GetClientRect(hwnd, &client);
  // A client rectangle starts at 0,0; mapped to the screen it can be compared with the outer one.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  Rect(L"client", client);
  HDC dc = GetDC(hwnd);
  Line(L"dpi " + std::to_wstring(GetDeviceCaps(dc, LOGPIXELSX)));
  ReleaseDC(hwnd, dc);
  // The window is given twice: as the root of the walk, and as the parent DescribeChild measures
  // against.
  EnumChildWindows(hwnd, DescribeChild, reinterpret_cast<LPARAM>(hwnd));
  return 0;
}

BOOL CALLBACK CountMenus(HWND hwnd, LPARAM data) {
  // "#32768" is the system's class name for menu windows. The data points to the counter in wmain.
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32768") ++*reinterpret_cast<int*>(data);
  return TRUE;
}

#pragma pack(push, 2)
// Packed to two bytes the entry takes 4 + 4 + 4 + 2 = 14 bytes, as in the resource. Default
// alignment would make it 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

int Resources(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return 1;
  std::vector<BYTE> record(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, record.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The backslash asks for the root block. The result points into the record, so the vector must
  // outlive it and nothing is freed.
  if (VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
    wchar_t line[100];
    // Each DWORD packs two numbers, the high word first: 0x00010002 prints as 1.2.
    std::swprintf(line, 100, L"fixed %u.%u.%u.%u %u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                  LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                  LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
                  LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                  LOWORD(fixed->dwProductVersionLS));
    Line(line);
  }
  for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion",
                              L"LegalTrademarks", L"LegalCopyright", L"Comments"}) {
    wchar_t* value = nullptr;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    // A string the record lacks is passed over without a line, and the exit code does not change.
    if (VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
      Line(std::wstring(L"string ") + name + L" " + value);
    }
  }
  // Mapped as data only, so none of the file's code runs.
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 1;
  if (HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON)) {
    auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    // The group starts with three words, the last of them the count, at offset 4. Entries follow
    // at 6, 20, 34 and so on.
    const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
    for (WORD i = 0; i < count; ++i) {
      IconGroupEntry entry;
      std::memcpy(&entry, bytes + 6 + i * sizeof entry, sizeof entry);
      wchar_t line[100];
      // Width and height are single bytes, in which icon files write 256 as 0; such an icon prints
      // as 0x0.
      std::swprintf(line, 100, L"icon %ux%u colors=%u bits=%u", entry.width, entry.height,
                    entry.colors, entry.bitCount);
      Line(line);
    }
  }
  FreeLibrary(module);
  return 0;
}

// What a screen reader in another program reads: each control's object
// through oleacc, one line per control, "acc ID name=NAME value=VALUE".
BOOL CALLBACK NameChild(HWND child, LPARAM) {
  IAccessible* object = nullptr;
  std::wstring name = L"(no object)", value;
  if (SUCCEEDED(AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT),
                                           __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&object)))) {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    name = object->get_accName(self, &text) == S_OK && text ? text : L"";
    SysFreeString(text);
    text = nullptr;
    if (object->get_accValue(self, &text) == S_OK && text) value = text;
    SysFreeString(text);
    object->Release();
  }
  Line(L"acc " + std::to_wstring(GetDlgCtrlID(child)) + L" name=" + name + L" value=" + value);
  return TRUE;
}

int Names(const std::wstring& title) {
  std::vector<HWND> found = TopLevel(title);
  if (found.empty()) return 1;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  EnumChildWindows(found.front(), NameChild, 0);
  CoUninitialize();
  return 0;
}

int Record(const std::wstring& log) {
  wchar_t directory[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, directory);
  FILE* out = _wfopen(log.c_str(), L"wb");
  if (out == nullptr) return 2;
  // Takes the raw command line, not argv, so the quoting the shell used can be seen.
  const std::string text = Utf8(GetCommandLineW()) + "\n" + Utf8(directory) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return 0;
}

// The window numbers its controls from 100 in design order, and makes
// none for the shape (painted as its background) or for the image that only
// measures.
int Controls() {
  vimbo::memory::MemoryPlatform platform;
  vimbo::frmColor form(platform);
  int id = 100;
  for (const vimbo::DesignControl& c : vimbo::DesignOrder(form)) {
    if (c.kind == vimbo::ControlKind::Shape ||
        (c.kind == vimbo::ControlKind::Image && c.neverShown)) {
      continue;
    }
    Print(std::to_string(id++) + " " + c.control->name + "\n");
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  const std::wstring command = argc > 1 ? argv[1] : L"";
  int status = 64;
  if (command == L"clip" && argc == 2) status = Clip();
  if (command == L"holdclip" && argc == 3) status = HoldClip(argv[2]);
  if (command == L"window" && argc == 3) status = Window(argv[2]);
  if (command == L"count" && argc == 3) {
    Print(std::to_string(TopLevel(argv[2]).size()) + "\n");
    status = 0;
  }
  if (command == L"menu" && argc == 2) {
    int menus = 0;
    EnumWindows(CountMenus, reinterpret_cast<LPARAM>(&menus));
    Print(std::to_string(menus) + "\n");
    status = 0;
  }
  if (command == L"resources" && argc == 3) status = Resources(argv[2]);
  if (command == L"record" && argc >= 3) status = Record(argv[2]);
  if (command == L"names" && argc == 3) status = Names(argv[2]);
  if (command == L"controls" && argc == 2) status = Controls();
  std::fflush(stdout);
  return status;
}
