// The window procedure put in front of the window's own, so that the tray
// icon's mouse messages reach the program.
#pragma once

#include "platform/platform.h"

namespace vimbo::Module1 {

// The procedure that WindowProc replaced; every message is passed on to it.
extern WndProcFn PrevWndProc;

LResult WindowProc(WindowHandle hw, std::uint32_t uMsg, std::uintptr_t wParam,
                   std::intptr_t lParam);

}  // namespace vimbo::Module1
