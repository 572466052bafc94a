// The window's structure, which every platform reads: the controls in
// design order, which handler a press or a double-click on a control runs,
// and the named codes of the mouse, drag and drop arguments. Adding a
// control or changing what a press does is a change of this file alone.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/controls.h"

namespace vimbo {

class frmColor;

// The mouse arguments: the button pressed, and the keys held (Shift).
constexpr std::int16_t vbLeftButton = 1;
constexpr std::int16_t vbRightButton = 2;
constexpr std::int16_t vbMiddleButton = 4;
constexpr std::int16_t vbShiftMask = 1;
constexpr std::int16_t vbCtrlMask = 2;
constexpr std::int16_t vbAltMask = 4;

// The drop effects a drag source allows and the list offers.
constexpr std::int32_t vbDropEffectNone = 0;
constexpr std::int32_t vbDropEffectCopy = 1;
constexpr std::int32_t vbDropEffectMove = 2;
constexpr std::int32_t vbDropEffectLink = 4;
// The state argument of the list's drag-over event.
constexpr std::int16_t vbEnter = 0;
constexpr std::int16_t vbLeave = 1;
constexpr std::int16_t vbOver = 2;

enum class ControlKind { Button, List, TextBox, Slider, Label, Image, Shape };

struct DesignControl {
  ControlKind kind;
  Control* control;
  // Hidden for the whole run: a platform may leave it unmade.
  bool neverShown;
};

// The form's controls in design order, which is their stacking order from
// front to back.
std::vector<DesignControl> DesignOrder(frmColor& form);

using MouseDownHandler = void (frmColor::*)(std::int16_t Button, std::int16_t Shift, float X,
                                            float Y);
// A handler without arguments (a double-click, a click).
using EventHandler = void (frmColor::*)();

// What a press and a double-click run; nullptr where the event has no
// handler.
struct MouseHandlers {
  MouseDownHandler down;
  EventHandler doubleClick;
};

struct ControlMouse {
  Label frmColor::*control;
  MouseHandlers handlers;
};

// The controls that take their own presses; a press anywhere else that
// only the background shape covers reaches the window itself.
extern const ControlMouse kControlMouse[3];
extern const MouseHandlers kFormMouse;

struct ButtonClick {
  Button frmColor::*control;
  EventHandler click;
};

// What a click on each push button runs.
extern const ButtonClick kButtonClick[2];

// The click handler of that button; nullptr when it is none of kButtonClick.
EventHandler ClickHandlerOf(const frmColor& form, const Control& model);

// The handlers of that control; nullptr when it is none of kControlMouse.
const MouseHandlers* MouseHandlersOf(const frmColor& form, const Control& model);

// The name a screen reader gives the control: a slider and its value box
// are named by the letter label their row begins with ("R", "G", "B"), the
// list by its tip, a button or a label by its caption; empty for the rest.
Text AccessibleName(const frmColor& form, const Control& control);

// Whether the list, shown, covers the whole of the control: a window takes
// such a control out (hidden, no tab stop) while the list shows, so that no
// Tab, key, wheel turn or click reaches it and nothing of it shows beside
// the list at any scale. Only cmdMode lies in front of the list, and the
// list does not reach it.
bool CoveredByList(const frmColor& form, const Control& control);

// Whether such a press runs a handler at all.
bool RunsHandler(const MouseHandlers& handlers, bool doubleClick, std::int16_t Button);

// Runs what a press of Button runs. A double-click is the left button's;
// the second press of any other button is a press like the first. A
// button with no code (0) runs nothing.
void DeliverPress(frmColor& form, const MouseHandlers& handlers, bool doubleClick,
                  std::int16_t Button, std::int16_t Shift, float X, float Y);

}  // namespace vimbo
