// The program's mouse arguments from the key state of a mouse message or a
// drag: the buttons held and the shift state.
#pragma once

#include <cstdint>

#include "platform/win32/windows_api.h"
#include "ui/structure.h"

namespace vimbo::win32 {

inline std::int16_t ButtonsHeld(DWORD keys) {
  std::int16_t buttons = 0;
  if (keys & MK_LBUTTON) buttons |= vbLeftButton;
  if (keys & MK_RBUTTON) buttons |= vbRightButton;
  if (keys & MK_MBUTTON) buttons |= vbMiddleButton;
  return buttons;
}

// Alt is no key-state bit of a mouse message: the caller tells it.
inline std::int16_t ShiftHeld(DWORD keys, bool alt) {
  std::int16_t shift = 0;
  if (keys & MK_SHIFT) shift |= vbShiftMask;
  if (keys & MK_CONTROL) shift |= vbCtrlMask;
  if (alt) shift |= vbAltMask;
  return shift;
}

}  // namespace vimbo::win32
