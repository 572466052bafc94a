// A drag source for the end-to-end checks, as a file manager would be: a
// small window that, when pressed, drags the files named on its command
// line with the shell's file-drop format. It prints the outcome, then ends.
//
// vimbo-dragsource [--effects N] [--list LISTFILE] FILE...
// (N: allowed drop effects, 7; LISTFILE: more files, one UTF-8 path a line,
// for lists longer than a command line takes)
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_drop_data.h"

namespace {

using vimbo::win32::test::FileDropData;

// Lives on the stack of Proc for the length of one DoDragDrop call, so the reference counts are
// fixed numbers and Release never deletes.
class DropSource final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDropSource) {
      *object = static_cast<IDropSource*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Escape is tested first, so it cancels even if the left button is already up. Otherwise letting
  // go of the button drops, and S_OK keeps the drag going.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Filled by wmain before the window exists and read by Proc at the press.
std::vector<std::wstring> g_files;
DWORD g_effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN: {
      std::printf("pressed\n");
      // Output to a pipe is buffered, so without the flush a waiting reader would not see the line
      // until later.
      std::fflush(stdout);
      auto* data = new FileDropData(g_files);
      DropSource source;
      DWORD effect = DROPEFFECT_NONE;
      // Runs its own message loop and returns only when the drag has ended, so the result can be
      // printed right after it.
      const HRESULT result = DoDragDrop(data, &source, g_effects, &effect);
      data->Release();
      std::printf("result %s effect %lu\n",
                  result == DRAGDROP_S_DROP     ? "drop"
                  : result == DRAGDROP_S_CANCEL ? "cancel"
                                                : "error",
                  static_cast<unsigned long>(effect));
      std::fflush(stdout);
      // Sends WM_DESTROY, whose PostQuitMessage ends the loop in wmain: one press, one drag, then
      // the program ends.
      DestroyWindow(hwnd);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// The paths of a UTF-8 list file, one a line, in order.
void AddListedFiles(const wchar_t* listFile) {
  // Binary mode leaves CR LF as it is in the file; the CR is taken off line by line below.
  std::ifstream in(listFile, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first call only measures. The length is passed explicitly, so no ending NUL is counted,
  // and an empty file gives 0 and adds no paths.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      length);
  std::size_t start = 0;
  // For "a", CR LF, CR LF, "b", the line ends are found at 2 and 4, then at the text's size, 6.
  // This adds "a", skips the empty line and adds "b" though no line end follows it.
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (!line.empty()) g_files.push_back(line);
    start = end + 1;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--effects") == 0 && i + 1 < argc) {
      // A sum of DROPEFFECT values: 1 allows only copying, 3 copying and moving.
      g_effects = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10));
    } else if (std::wcscmp(argv[i], L"--list") == 0 && i + 1 < argc) {
      AddListedFiles(argv[++i]);
    } else {
      g_files.emplace_back(argv[i]);
    }
  }
  // DoDragDrop needs OLE initialised on the thread that calls it; CoInitialize alone is not
  // enough.
  if (FAILED(OleInitialize(nullptr))) return 1;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"VimboDragSource";
  RegisterClassW(&windowClass);
  // Topmost and at a fixed place, so that a press at about (660, 440) lands on it. WS_VISIBLE
  // shows it without a ShowWindow call.
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, L"VimboDragSource", L"vimbo drag source",
                              WS_POPUP | WS_BORDER | WS_VISIBLE, 600, 400, 120, 80, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
  if (hwnd == nullptr) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  OleUninitialize();
  return 0;
}
