// The window frmColor on the desktop. Data flows one way: a user's action
// runs a handler of the form (or sets a slider's value, which runs the
// change chain), then Sync makes every widget show its control's state
// again, with the widgets' own signals blocked so showing never feeds back.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <vector>

#include "platform/qt/desktop/form_widgets.h"
#include "platform/qt/desktop/qt_platform.h"
#include "ui/frmColor.h"
#include "ui/measured_events.h"

class QPushButton;

namespace vimbo::qt {

class PreviewWorker;

class ColorWindow : public QWidget, public QtPlatform::View {
 public:
  ColorWindow(frmColor& form, QtPlatform& platform);
  ~ColorWindow() override;

  // Shows the model: the window and every widget take their control's state.
  void Sync();

  Text WindowCaption() const override;
  void BringToFront() override;
  QWidget* DialogParent() override;
  void TakeDown() override;
  void Refresh() override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct LabelView {
    FormLabel* widget;
    const Label* control;
  };
  struct SliderView {
    SliderBar* widget;
    Slider* control;
  };
  struct BoxView {
    ValueBox* widget;
    const TextBox* control;
  };

  // Presses and double-clicks on the label go to these handlers (either may
  // be missing: the label then takes the input and does nothing).
  void WireMouse(FormLabel* label, const MouseHandlers& handlers);
  void Press(const MouseHandlers& handlers, bool doubleClick, QMouseEvent* event);

  // Runs a handler for a user's action, then shows the model.
  template <typename Handler>
  void Deliver(Handler&& handler);

  // Measures the event's files, then runs its handler and shows the model.
  void RunMeasured(MeasuredEvent event);

  FormLabel* MakeLabel(const Label& control);
  void MakeDropList();
  void MakeModeButton();
  void SyncLabel(const LabelView& view);
  void SyncList();
  void SyncPreview();
  void ApplyHeight();
  int FrameHeight();

  frmColor& form_;
  QtPlatform& platform_;

  ShapeBox* shape1_;
  std::vector<LabelView> labels_;
  std::vector<SliderView> sliders_;
  std::vector<BoxView> boxes_;
  FormLabel* image2_;
  QPushButton* cmdMode_;
  DropListBox* dropList_;
  PreviewWorker* preview_;

  std::vector<Text> shownItems_;
  unsigned shownLoads_ = 0;
  QSize shownPictureSize_;
  // The window manager's frame (title bar and borders) in pixels: assumed
  // until the window has been shown in one.
  int frameHeight_;
};

}  // namespace vimbo::qt
