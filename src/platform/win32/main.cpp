// The Windows program: one window, frmColor, and its message loop.
#include "platform/win32/win32_platform.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // One thread, an OLE apartment for the file drop and the picture codecs.
  if (FAILED(OleInitialize(nullptr))) return 1;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  int exitCode = 0;
  {
    vimbo::win32::Win32Platform platform(instance);
    vimbo::frmColor form(platform);
    // Without its window the program can show nothing and would never end.
    if (platform.Window() == nullptr || platform.Window()->hwnd() == nullptr) {
      exitCode = 1;
    } else {
      platform.Attach(form);
      form.Form_Load();
      platform.Window()->Sync();
      exitCode = platform.RunMessageLoop();
    }
  }
  OleUninitialize();
  return exitCode;
}
