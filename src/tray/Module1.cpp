#include "tray/Module1.h"

#include "tray/tray_window.h"

namespace vimbo::Module1 {

WndProcFn PrevWndProc = nullptr;

LResult WindowProc(WindowHandle hw, std::uint32_t uMsg, std::uintptr_t wParam,
                   std::intptr_t lParam) {
  TrayWindow* form = TrayWindow::FromHandle(hw);
  // A message for a window whose form is gone is only passed on.
  if (form == nullptr) return PrevWndProc ? PrevWndProc(hw, uMsg, wParam, lParam) : 0;
  Platform& platform = form->platform();
  if (uMsg == kTrayCallbackMessage) {
    if (lParam == WM_LBUTTONDOWN) {
      form->Show();
    } else if (lParam == WM_RBUTTONDOWN) {
      if (platform.ShowMessage(u"ヴィンボ/Vimbo　 ぬり～ぃ　を終了します。",
                               MB_OKCANCEL | MB_SYSTEMMODAL) == IDOK) {
        form->Unload();
        // The window is gone: its replaced procedure gets nothing more.
        return 0;
      }
    }
  }
  return platform.CallWindowProcA(PrevWndProc, hw, uMsg, wParam, lParam);
}

}  // namespace vimbo::Module1
