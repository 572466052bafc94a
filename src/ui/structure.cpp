/*
 * Ties the form's controls to their handlers through tables of member pointers, which name no
 * particular form. A lookup applies each entry to the given form and compares addresses, so the
 * control passed in must be that form's own member, not a copy. DeliverPress then runs one of the
 * two handlers found, asking RunsHandler first.
 */
#include "ui/structure.h"

#include "ui/frmColor.h"

namespace vimbo {

// The entries point into form, so the list must not outlive it.
std::vector<DesignControl> DesignOrder(frmColor& form) {
  using K = ControlKind;
  return {
      {K::Button, &form.cmdMode, false},   {K::List, &form.DropList, false},
      {K::Button, &form.cmdCopy, true},    {K::TextBox, &form.TXTGreen, false},
      {K::TextBox, &form.TXTBlue, false},  {K::TextBox, &form.TXTRed, false},
      {K::Slider, &form.G_HScroll, false}, {K::Slider, &form.B_HScroll, false},
      {K::Slider, &form.R_HScroll, false}, {K::TextBox, &form.TXTCopy, true},
      {K::Label, &form.Label3, false},     {K::Image, &form.Image2, false},
      {K::Label, &form.Label2, false},     {K::Image, &form.Image1, true},
      {K::Label, &form.lbl_G, false},      {K::Label, &form.lbl_B, false},
      {K::Label, &form.lbl_R, false},      {K::Label, &form.Label1, false},
      {K::Shape, &form.Shape1, false},
  };
}

// Label3's null means a single press on it runs nothing.
const ControlMouse kControlMouse[3] = {
    {&frmColor::Label1, {&frmColor::Label1_MouseDown, &frmColor::Label1_DblClick}},
    {&frmColor::Label2, {&frmColor::Label2_MouseDown, &frmColor::Label2_DblClick}},
    {&frmColor::Label3, {nullptr, &frmColor::Label3_DblClick}},
};

const MouseHandlers kFormMouse{&frmColor::Form_MouseDown, &frmColor::Form_DblClick};

const ButtonClick kButtonClick[2] = {
    {&frmColor::cmdMode, &frmColor::cmdMode_Click},
    {&frmColor::cmdCopy, &frmColor::cmdCopy_Click},
};

EventHandler ClickHandlerOf(const frmColor& form, const Control& model) {
  for (const ButtonClick& entry : kButtonClick) {
    if (&(form.*entry.control) == &model) return entry.click;
  }
  return nullptr;
}

const MouseHandlers* MouseHandlersOf(const frmColor& form, const Control& model) {
  for (const ControlMouse& entry : kControlMouse) {
    if (&(form.*entry.control) == &model) return &entry.handlers;
  }
  return nullptr;
}

Text AccessibleName(const frmColor& form, const Control& control) {
  struct Row {
    const Label& label;
    const Slider& slider;
    const TextBox& box;
  };
  // Row holds references because a copied slider or box would have another address and never
  // match.
  for (const Row& row : {Row{form.lbl_R, form.R_HScroll, form.TXTRed},
                         Row{form.lbl_G, form.G_HScroll, form.TXTGreen},
                         Row{form.lbl_B, form.B_HScroll, form.TXTBlue}}) {
    if (&control == &row.slider || &control == &row.box) return row.label.caption;
  }
  if (&control == &form.DropList) return form.DropList.toolTip;
  for (const ButtonClick& entry : kButtonClick) {
    if (&(form.*entry.control) == &control) return (form.*entry.control).caption;
  }
  for (const Label* label :
       {&form.Label1, &form.Label2, &form.Label3, &form.lbl_R, &form.lbl_G, &form.lbl_B}) {
    if (label == &control) return label->caption;
  }
  return Text();
}

// Shared edges count as covered: with a list at left 10, width 100, a control at left 60 is inside
// at width 50 (110 <= 110) but not at 51. The list is excluded since it would cover itself.
bool CoveredByList(const frmColor& form, const Control& control) {
  const Rect& inner = control.rect;
  const Rect& list = form.DropList.rect;
  return form.DropList.visible && &control != &form.DropList && inner.left >= list.left &&
         inner.top >= list.top && inner.left + inner.width <= list.left + list.width &&
         inner.top + inner.height <= list.top + list.height;
}

bool RunsHandler(const MouseHandlers& handlers, bool doubleClick, std::int16_t Button) {
  // A left double-click without a handler does not fall back to down; a right one (Button 2) skips
  // this line and counts as a press.
  if (doubleClick && Button == vbLeftButton) return handlers.doubleClick != nullptr;
  return handlers.down != nullptr && Button != 0;
}

void DeliverPress(frmColor& form, const MouseHandlers& handlers, bool doubleClick,
                  std::int16_t Button, std::int16_t Shift, float X, float Y) {
  // Calling through a null member pointer is undefined, so the branch below must keep the same
  // condition as RunsHandler.
  if (!RunsHandler(handlers, doubleClick, Button)) return;
  if (doubleClick && Button == vbLeftButton) {
    (form.*handlers.doubleClick)();
  } else {
    (form.*handlers.down)(Button, Shift, X, Y);
  }
}

}  // namespace vimbo
