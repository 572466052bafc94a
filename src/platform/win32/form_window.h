// The window of frmColor with standard Win32 controls: it shows the form's
// control model and delivers the window's events to the form's handlers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/latest_result.h"
#include "platform/win32/accessible_control.h"
#include "platform/win32/gdi_cache.h"
#include "platform/win32/handles.h"
#include "platform/win32/measured_delivery.h"
#include "platform/win32/pictures.h"
#include "platform/win32/windows_api.h"
#include "ui/frmColor.h"
#include "ui/measured_events.h"

namespace vimbo::win32 {

class FormWindow {
 public:
  // Previews are decoded with decode on threads of their own; handlers that
  // measure pictures run through delivery.
  FormWindow(HINSTANCE instance, HICON icon, PreviewDecoder decode, MeasuredDelivery& delivery);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  // The top-level window, hidden, sized for the design's client area once
  // the form is attached.
  HWND Create();
  // Creates the controls of the form's design, in design order (which is
  // their stacking order), and shows the model.
  void Attach(frmColor& form);
  // Brings the window and its controls in line with the model.
  void Sync();
  // Takes the window down (the form was unloaded).
  void Destroy();

  HWND hwnd() const { return hwnd_; }
  frmColor* form() const { return form_; }
  bool destroyed() const { return destroyed_; }
  // The window that shows the control of that name; nullptr if none.
  HWND ControlWindow(std::string_view name) const;
  int Dpi() const { return dpi_; }
  int Px(double twips) const;
  float Twips(int px) const;

  // What a screen reader reads of that control; nothing once the window
  // has gone.
  std::optional<AccessibleText> AccessibleTextOf(HWND control) const;

  // The drop target registered on the list (also used by the tests).
  IDropTarget* DropTarget() const { return dropTarget_.Get(); }
  // The preview as decoded for the picture box; nullptr when it shows none
  // (also while it is being decoded).
  HBITMAP Preview() const { return preview_.get(); }
  // Preview decodes whose decoder has not returned yet, superseded ones too.
  int PreviewDecodesRunning() const { return previews_.Running(); }
  // Hands a drop on the list to the form's handler, once its pictures are
  // measured.
  void DeliverDrop(DataObject data, std::int32_t effect, std::int16_t button, std::int16_t shift,
                   float x, float y);
  // Has the next sync decode the preview again, even of the same path at
  // the same size: a new drop or selection reads the file afresh (the
  // form's own clearing of the picture happens between two syncs).
  void ForgetPreview() { previewStale_ = true; }

 private:
  struct Shown {
    ControlKind kind = ControlKind::Label;
    Control* model = nullptr;
    HWND hwnd = nullptr;
    // What the window shows now.
    bool visible = false;
    bool enabled = false;
    // A tab stop by its kind; whether it is one now (not while covered).
    bool tabStop = false;
    bool hasTabStop = false;
    Text text;
    RECT rect{};
    ColorValue backColor = 0;
    ColorValue foreColor = 0;
    int value = 0;
    std::vector<Text> items;
    int listIndex = -1;
    Text picture;
    SIZE pictureSize{};
  };

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ControlSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR data);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Add(ControlKind kind, Control& model);
  void FitWidestValue(HWND box);
  Shown* Find(HWND hwnd);
  Shown* Find(const Control& model);
  void SyncControl(Shown& c);
  void SyncPicture(Shown& c);
  RECT ModelRect(const Shown& c) const;
  void OnScroll(WPARAM wParam, LPARAM lParam);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  void OnSelectionChange(Shown& list);
  // Measures the event's files, then runs shown (what the window shows
  // already), the handler and a sync, while the form is loaded.
  void RunMeasured(MeasuredEvent event, std::function<void()> shown = {});
  void TakePreview();
  LRESULT OnColorStatic(HDC dc, HWND control);
  void OnFormMouse(UINT message, WPARAM wParam, LPARAM lParam);
  void OnLabelMouse(Shown& c, UINT message, WPARAM wParam, LPARAM lParam);
  void PaintBackground(HDC dc);
  void PaintPicture(HWND hwnd, HDC dc);
  void ReleaseUnusedBrushes();
  void SetFocusToFirstStop();

  HINSTANCE instance_;
  HICON icon_;
  PreviewDecoder decode_;
  MeasuredDelivery& delivery_;
  HWND hwnd_ = nullptr;
  frmColor* form_ = nullptr;
  bool destroyed_ = false;
  // Ending the program with its window, but not when a test platform goes.
  bool quitOnDestroy_ = true;
  bool syncing_ = false;
  int dpi_ = 96;
  HWND tooltip_ = nullptr;
  HWND savedFocus_ = nullptr;
  ComPtr<IDropTarget> dropTarget_;
  AccessibleOwner accessibleOwner_ = std::make_shared<FormWindow*>(this);
  std::vector<Shown> controls_;

  // What the window itself shows now.
  Text caption_;
  float height_ = 0;
  ColorValue backColor_ = 0;
  ColorValue shapeColor_ = 0;
  GdiObject<HBITMAP> preview_;
  bool previewStale_ = false;
  GdiCache gdi_;
  // Last: its decodes may still announce a result until it has stopped.
  LatestResult<GdiObject<HBITMAP>> previews_;
};

}  // namespace vimbo::win32
