// What screen readers read of the window's controls. The system's own
// accessible objects name a slider, a value box or the list by a label
// placed before it (Windows) or by its window text (Wine), which the
// window's design does not give them: each control's object is the
// system's own, with the name and value its window gives.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/win32/windows_api.h"

namespace vimbo::win32 {

class FormWindow;

struct AccessibleText {
  std::wstring name;
  // Nothing: the system's own object tells the value.
  std::optional<std::wstring> value;
};

// The window the objects read from, emptied when the window goes: an
// object a screen reader still holds then reads nothing.
using AccessibleOwner = std::shared_ptr<FormWindow*>;

// The answer to a control's WM_GETOBJECT: for its client object, the
// system's own object with the name and value its window gives at every
// read; 0 (the default answer) for every other object.
LRESULT AnswerGetObject(const AccessibleOwner& owner, HWND control, WPARAM wParam, LPARAM lParam);

}  // namespace vimbo::win32
