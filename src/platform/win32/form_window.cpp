#include "platform/win32/form_window.h"

#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "core/scroll_commit.h"
#include "platform/win32/key_state.h"
#include "platform/win32/list_drop_target.h"
#include "platform/win32/window_owner.h"
#include "ui/measured_events.h"

namespace vimbo::win32 {
namespace {

// CreateWindowExW finds the classes by these names, so RegisterClasses must have run before a
// window or picture frame is made.
constexpr wchar_t kFormClass[] = L"VimboColorForm";
constexpr wchar_t kPictureClass[] = L"VimboColorPicture";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// A tool window has no taskbar button.
constexpr DWORD kFormExStyle = WS_EX_TOOLWINDOW;
// Child ids count up from here by position in controls_, so the third control gets 102. Messages
// are matched to controls by window handle, not by id.
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kSubclassId = 1;
// A decoding thread has the latest preview decoded.
constexpr UINT kPreviewMessage = WM_APP + 0x20;
// How long the window, when it goes, lets a preview decode finish before it
// tears down what the decode uses; one stuck on a hung file is left behind.
constexpr std::chrono::milliseconds kPreviewStopWait{2000};

// OnScroll hands the scroll code of the message to ScrollCommit unchanged, so the portable
// constants must equal the Win32 ones.
static_assert(kLineLeft == SB_LINELEFT && kLineRight == SB_LINERIGHT && kPageLeft == SB_PAGELEFT &&
              kPageRight == SB_PAGERIGHT && kThumbPosition == SB_THUMBPOSITION &&
              kThumbTrack == SB_THUMBTRACK && kLeft == SB_LEFT && kRight == SB_RIGHT &&
              kEndScroll == SB_ENDSCROLL);

// The DPI all twip conversions rest on: the window's own where the system can tell it, else the
// screen's, else 96.
int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up at run time, once, because a direct import would keep the program from starting on a
  // Windows whose user32.dll lacks the function.
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpi) {
    if (UINT dpi = getDpi(hwnd)) return static_cast<int>(dpi);
  }
  const WindowDc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
  return dpi > 0 ? dpi : 96;
}

// The shift state of a mouse message, Alt read from the keyboard.
std::int16_t ShiftState(WPARAM keys) {
  return ShiftHeld(static_cast<DWORD>(keys), GetKeyState(VK_MENU) < 0);
}

// The button a press or double-click message belongs to. Every other message, releases and moves
// included, gives 0, and callers use that to tell whether a message is a press at all.
std::int16_t ButtonOf(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return vbLeftButton;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      return vbRightButton;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      return vbMiddleButton;
    default:
      return 0;
  }
}

bool IsDoubleClick(UINT message) {
  return message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
}

void SetText(HWND hwnd, const Text& text) { SetWindowTextW(hwnd, Wide(text).c_str()); }

// Neither class has a background brush: the form fills its background on WM_ERASEBKGND and the
// picture frame paints its whole area itself.
void RegisterClasses(HINSTANCE instance, HICON icon, WNDPROC formProc, WNDPROC pictureProc) {
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  // Without this style Windows sends a second plain press in place of a double-click message, and
  // IsDoubleClick would not hold for the form.
  form.style = CS_DBLCLKS;
  form.lpfnWndProc = formProc;
  form.hInstance = instance;
  form.hIcon = icon;
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.lpszClassName = kFormClass;
  RegisterClassExW(&form);  // fails harmlessly when already registered

  WNDCLASSEXW picture{};
  picture.cbSize = sizeof picture;
  picture.lpfnWndProc = pictureProc;
  picture.hInstance = instance;
  picture.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  picture.lpszClassName = kPictureClass;
  RegisterClassExW(&picture);
}

}  // namespace

// The callback given to previews_ only posts a message, so the finished bitmap is taken over on
// the window's own thread, in TakePreview.
FormWindow::FormWindow(HINSTANCE instance, HICON icon, PreviewDecoder decode,
                       MeasuredDelivery& delivery)
    : instance_(instance),
      icon_(icon),
      decode_(std::move(decode)),
      delivery_(delivery),
      previews_([this] { PostMessageW(hwnd_, kPreviewMessage, 0, 0); }) {}

FormWindow::~FormWindow() {
  *accessibleOwner_ = nullptr;
  if (hwnd_ && !destroyed_) {
    quitOnDestroy_ = false;
    Destroy();
  }
}

HWND FormWindow::Create() {
  RegisterClasses(instance_, icon_, &FormWindow::Proc, &FormWindow::PictureProc);
  // The size is provisional; Attach sets the real one. Passing this lets Proc find its object
  // while the window is still being created.
  hwnd_ = CreateWindowExW(kFormExStyle, kFormClass, L"", kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          200, 150, nullptr, nullptr, instance_, this);
  // The DPI is read here, before Attach turns the first twips into pixels.
  if (hwnd_) dpi_ = WindowDpi(hwnd_);
  return hwnd_;
}

// An inch has 1440 twips. At 96 DPI 1500 twips give 100 pixels, at 144 DPI 150; fractions round to
// the nearest pixel.
int FormWindow::Px(double twips) const {
  return static_cast<int>(std::lround(twips * dpi_ / 1440.0));
}

// The reverse of Px, for mouse positions: 10 pixels at 96 DPI are 150 twips.
float FormWindow::Twips(int px) const {
  return static_cast<float>(px) * 1440.0f / static_cast<float>(dpi_);
}

// Binds the window to its form: sizes the frame, creates the children, sets their stacking order,
// hooks up the tooltip and drop target, then syncs. The form is kept by address and must outlive
// its use here.
void FormWindow::Attach(frmColor& form) {
  if (hwnd_ == nullptr) return;
  form_ = &form;
  caption_ = form.Caption;
  SetText(hwnd_, caption_);

  // The design gives the client area; the outer size follows from the frame.
  RECT outer{0, 0, Px(form.ScaleWidth), Px(form.ScaleHeight)};
  // The call moves left and top outward, below zero, so the outer size is the difference of the
  // edges and not right and bottom alone.
  AdjustWindowRectEx(&outer, kFormStyle, FALSE, kFormExStyle);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Until code sets the outer height (0 until then), the client area keeps
  // its design height.
  height_ = form.Height;
  // These copies are what Sync compares with later, and what the painting code uses.
  backColor_ = form.BackColor;
  shapeColor_ = form.Shape1.backColor;

  // Design order, front to back. Image1 only measures and is never shown;
  // Shape1 is painted as part of the window's background.
  for (const DesignControl& c : DesignOrder(form)) {
    if (c.kind == ControlKind::Shape || (c.kind == ControlKind::Image && c.neverShown)) continue;
    Add(c.kind, *c.control);
  }
  // Each window is put directly behind the one before it, so controls_ runs from front to back.
  // Dialog tab navigation follows the same order.
  HWND after = HWND_TOP;
  for (Shown& c : controls_) {
    SetWindowPos(c.hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = c.hwnd;
  }

  if (Shown* list = Find(form.DropList)) {
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_, nullptr);
    if (tooltip_) {
      std::wstring tip = Wide(form.DropList.toolTip);
      TTTOOLINFOW tool{};
      // This size leaves out the structure's last, reserved field, so that older versions of the
      // common controls accept it too.
      tool.cbSize = TTTOOLINFOW_V2_SIZE;
      // The tool is the list window itself, named by its handle in uId, and the tooltip subclasses
      // it to see the mouse without messages being relayed.
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = hwnd_;
      tool.uId = reinterpret_cast<UINT_PTR>(list->hwnd);
      tool.lpszText = tip.data();
      SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // The delivery gets its window before the drop target is registered, since a drop may start
    // one.
    delivery_.SetWindow(hwnd_);
    dropTarget_ = MakeListDropTarget(*this, list->hwnd);
    // OLE must be initialized on this thread for the registration to succeed. Destroy revokes it
    // while the list window still exists.
    RegisterDragDrop(list->hwnd, dropTarget_.Get());
  }
  // The children were created without WS_VISIBLE; this first pass shows those the model wants
  // visible, and the window itself after them.
  Sync();
}

void FormWindow::FitWidestValue(HWND box) {
  // The narrow value boxes show three digits whole: the largest font (the
  // default control font or smaller) and margins in which the widest value
  // fits the box's text area, whatever the desktop's font and resolution.
  constexpr wchar_t kWidest[] = L"255";
  constexpr int kMarginsTried[] = {1, 0};
  constexpr int kSmallestPixels = 6;
  for (int pixels = GdiCache::DefaultFontPixels(dpi_);; --pixels) {
    HFONT font = gdi_.DefaultFont(pixels);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SIZE extent{};
    {
      const WindowDc dc(box);
      const Selection selected(dc.get(), font);
      GetTextExtentPoint32W(dc.get(), kWidest, static_cast<int>(std::size(kWidest)) - 1, &extent);
    }
    // Setting the font has set the margins from it: they are set after.
    for (int margin : kMarginsTried) {
      SendMessageW(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
      RECT area{};
      SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
      if (extent.cx <= area.right - area.left) return;
    }
    if (pixels <= kSmallestPixels) return;
  }
}

void FormWindow::Add(ControlKind kind, Control& model) {
  Shown c;
  c.kind = kind;
  c.model = &model;
  const int id = kFirstControlId + static_cast<int>(controls_.size());
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  const wchar_t* windowClass = L"STATIC";
  Text text;
  const Font* font = nullptr;
  switch (kind) {
    case ControlKind::Button: {
      auto& button = static_cast<Button&>(model);
      windowClass = L"BUTTON";
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      text = button.caption;
      font = &button.font;
      break;
    }
    case ControlKind::List:
      windowClass = L"LISTBOX";
      style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
      exStyle = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::TextBox: {
      auto& box = static_cast<TextBox&>(model);
      windowClass = L"EDIT";
      style |= ES_AUTOHSCROLL | (box.align == Align::Center ? ES_CENTER : ES_LEFT);
      if (box.multiLine) style |= ES_MULTILINE | ES_AUTOVSCROLL;
      exStyle = WS_EX_CLIENTEDGE;
      text = box.GetText();
      break;
    }
    case ControlKind::Slider:
      windowClass = L"SCROLLBAR";
      style |= WS_TABSTOP | SBS_HORZ;
      break;
    case ControlKind::Label: {
      auto& label = static_cast<Label&>(model);
      // SS_NOTIFY: the label takes its own presses instead of passing them
      // to the window underneath.
      // The caption is clipped at the label's edge, not wrapped.
      style |=
          SS_NOTIFY | SS_NOPREFIX | (label.align == Align::Center ? SS_CENTER : SS_LEFTNOWORDWRAP);
      text = label.caption;
      font = &label.font;
      c.backColor = label.backColor;
      c.foreColor = label.foreColor;
      break;
    }
    case ControlKind::Image:
      windowClass = kPictureClass;
      break;
    case ControlKind::Shape:
      return;  // painted as part of the window's background
  }
  c.rect = ModelRect(c);
  c.hwnd = CreateWindowExW(exStyle, windowClass, Wide(text).c_str(), style, c.rect.left, c.rect.top,
                           c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                           kind == ControlKind::Image ? this : nullptr);
  if (c.hwnd == nullptr) return;
  c.text = text;
  c.tabStop = (style & WS_TABSTOP) != 0;
  c.hasTabStop = c.tabStop;
  c.enabled = true;
  SendMessageW(c.hwnd, WM_SETFONT,
               reinterpret_cast<WPARAM>(gdi_.FontFor(font ? *font : Font{}, dpi_)), FALSE);
  if (kind == ControlKind::TextBox && !static_cast<TextBox&>(model).multiLine) {
    FitWidestValue(c.hwnd);
  }
  if (kind == ControlKind::Slider) {
    auto& slider = static_cast<Slider&>(model);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    info.nMin = slider.min;
    info.nMax = slider.max;
    info.nPos = slider.Value();
    SetScrollInfo(c.hwnd, SB_CTL, &info, FALSE);
    c.value = slider.Value();
  }
  // Sliders take keys, labels presses; sliders, value boxes and the list
  // answer screen readers with their names.
  if (kind == ControlKind::Slider || kind == ControlKind::Label || kind == ControlKind::TextBox ||
      kind == ControlKind::List) {
    SetWindowSubclass(c.hwnd, &FormWindow::ControlSubclass, kSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
  }
  controls_.push_back(c);
}

// Looks a window up by the model's name; null when no such control was created.
HWND FormWindow::ControlWindow(std::string_view name) const {
  for (const Shown& c : controls_) {
    if (c.model->name == name) return c.hwnd;
  }
  return nullptr;
}

std::optional<AccessibleText> FormWindow::AccessibleTextOf(HWND control) const {
  if (destroyed_ || form_ == nullptr) return std::nullopt;
  for (const Shown& c : controls_) {
    if (c.hwnd != control) continue;
    AccessibleText text{Wide(AccessibleName(*form_, *c.model)), std::nullopt};
    if (c.kind == ControlKind::Slider) {
      text.value = std::to_wstring(static_cast<const Slider&>(*c.model).Value());
    } else if (c.kind == ControlKind::TextBox) {
      text.value = Wide(static_cast<const TextBox&>(*c.model).GetText());
    }
    return text;
  }
  return std::nullopt;
}

FormWindow::Shown* FormWindow::Find(HWND hwnd) {
  for (Shown& c : controls_) {
    if (c.hwnd == hwnd) return &c;
  }
  return nullptr;
}

FormWindow::Shown* FormWindow::Find(const Control& model) {
  for (Shown& c : controls_) {
    if (c.model == &model) return &c;
  }
  return nullptr;
}

// The pixel rectangle of a control. Position and size are rounded separately, so a control keeps
// its size wherever it stands: at 96 DPI, left 100 and width 100 give edges 7 and 14, though 200
// twips alone would round to 13.
RECT FormWindow::ModelRect(const Shown& c) const {
  const Rect& r = c.model->rect;
  double width = r.width, height = r.height;
  if (c.kind == ControlKind::Image) {
    // A stretching picture frame is as large as the handlers make it.
    const auto& image = static_cast<const Image&>(*c.model);
    width = image.width;
    height = image.height;
  }
  const int left = Px(r.left), top = Px(r.top);
  return RECT{left, top, left + Px(width), top + Px(height)};
}

void FormWindow::Sync() {
  if (destroyed_ || form_ == nullptr || hwnd_ == nullptr || syncing_) return;
  syncing_ = true;
  frmColor& form = *form_;

  if (form.Caption != caption_) {
    caption_ = form.Caption;
    SetText(hwnd_, caption_);
  }
  bool colorsChanged = false;
  if (form.BackColor != backColor_ || form.Shape1.backColor != shapeColor_) {
    backColor_ = form.BackColor;
    shapeColor_ = form.Shape1.backColor;
    colorsChanged = true;
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  for (Shown& c : controls_) {
    if (c.kind == ControlKind::Label) {
      const auto& label = static_cast<const Label&>(*c.model);
      if (label.backColor != c.backColor || label.foreColor != c.foreColor) colorsChanged = true;
    }
    // What the shown list covers is taken out (hidden, no tab stop): no
    // Tab, key, wheel turn or click reaches it. The focus leaves it first.
    const bool covered = CoveredByList(form, *c.model);
    if (c.tabStop && covered == c.hasTabStop) {
      c.hasTabStop = !covered;
      LONG_PTR style = GetWindowLongPtrW(c.hwnd, GWL_STYLE);
      SetWindowLongPtrW(c.hwnd, GWL_STYLE, covered ? style & ~WS_TABSTOP : style | WS_TABSTOP);
    }
    if (covered && GetFocus() == c.hwnd) {
      if (Shown* list = Find(form.DropList)) SetFocus(list->hwnd);
    }
    SyncControl(c);
    if (c.kind == ControlKind::Image && colorsChanged) InvalidateRect(c.hwnd, nullptr, TRUE);
  }
  if (colorsChanged) ReleaseUnusedBrushes();

  if (form.Height != height_) {
    height_ = form.Height;
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, Px(height_),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Last, so that the window first appears with everything in place.
  if (form.Visible != (IsWindowVisible(hwnd_) != FALSE)) {
    ShowWindow(hwnd_, form.Visible ? SW_SHOW : SW_HIDE);
  }
  syncing_ = false;
}

void FormWindow::SyncControl(Shown& c) {
  Control& model = *c.model;
  const RECT rect = ModelRect(c);
  if (!EqualRect(&rect, &c.rect)) {
    c.rect = rect;
    SetWindowPos(c.hwnd, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (model.enabled != c.enabled) {
    c.enabled = model.enabled;
    EnableWindow(c.hwnd, c.enabled);
  }
  switch (c.kind) {
    case ControlKind::Button: {
      const auto& button = static_cast<const Button&>(model);
      if (button.caption != c.text) SetText(c.hwnd, c.text = button.caption);
      break;
    }
    case ControlKind::TextBox: {
      const auto& box = static_cast<const TextBox&>(model);
      if (box.GetText() != c.text) SetText(c.hwnd, c.text = box.GetText());
      break;
    }
    case ControlKind::Label: {
      const auto& label = static_cast<const Label&>(model);
      bool repaint = false;
      if (label.caption != c.text) SetText(c.hwnd, c.text = label.caption);
      if (label.backColor != c.backColor || label.foreColor != c.foreColor) {
        c.backColor = label.backColor;
        c.foreColor = label.foreColor;
        repaint = true;
      }
      if (repaint) InvalidateRect(c.hwnd, nullptr, TRUE);
      break;
    }
    case ControlKind::Slider: {
      // Only a change of the value moves the thumb: the thumb the user is
      // dragging stays where it is until the drag commits.
      const auto& slider = static_cast<const Slider&>(model);
      if (slider.Value() != c.value) {
        c.value = slider.Value();
        SetScrollPos(c.hwnd, SB_CTL, c.value, TRUE);
      }
      break;
    }
    case ControlKind::List: {
      const auto& list = static_cast<const ListBox&>(model);
      if (list.items != c.items) {
        c.items = list.items;
        SendMessageW(c.hwnd, WM_SETREDRAW, FALSE, 0);
        SendMessageW(c.hwnd, LB_RESETCONTENT, 0, 0);
        for (const Text& item : c.items) {
          SendMessageW(c.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
        }
        SendMessageW(c.hwnd, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(c.hwnd, nullptr, TRUE);
        c.listIndex = -1;
      }
      if (list.listIndex != c.listIndex) {
        c.listIndex = list.listIndex;
        SendMessageW(c.hwnd, LB_SETCURSEL, static_cast<WPARAM>(c.listIndex), 0);
      }
      break;
    }
    case ControlKind::Image:
      SyncPicture(c);
      break;
    case ControlKind::Shape:
      break;
  }
  const bool visible = model.visible && !CoveredByList(*form_, model);
  if (visible != c.visible) {
    c.visible = visible;
    ShowWindow(c.hwnd, c.visible ? SW_SHOWNA : SW_HIDE);
  }
}

// Starts a new decode when the path or the frame's size has changed, or when previewStale_ demands
// one although both are the same, as for a file whose content may have changed.
void FormWindow::SyncPicture(Shown& c) {
  const auto& image = static_cast<const Image&>(*c.model);
  const SIZE size{c.rect.right - c.rect.left, c.rect.bottom - c.rect.top};
  if (!previewStale_ && image.picture == c.picture && size.cx == c.pictureSize.cx &&
      size.cy == c.pictureSize.cy) {
    return;
  }
  // The request is noted before the decode starts, so the next Sync does not start it a second
  // time.
  previewStale_ = false;
  c.picture = image.picture;
  c.pictureSize = size;
  // Empty until the picture is decoded, once, at the size it is shown, off
  // the window's thread.
  preview_.reset();
  if (c.picture.empty() || size.cx <= 0 || size.cy <= 0) {
    // With no path or no area there is nothing to decode, and an earlier request is dropped.
    previews_.Clear();
  } else {
    // The task captures copies and not this, so a decode that outlasts the wait in Destroy does
    // not reach into the window object.
    previews_.Start([decode = decode_, path = Wide(c.picture), width = size.cx, height = size.cy] {
      // Each decoding thread has an apartment of its own for the codecs.
      const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      GdiObject<HBITMAP> picture(decode(path, width, height));
      // Each successful CoInitializeEx needs its own CoUninitialize; a failed one must have none.
      if (SUCCEEDED(com)) CoUninitialize();
      return picture;
    });
  }
  InvalidateRect(c.hwnd, nullptr, TRUE);
}

// Runs on the window's thread for kPreviewMessage. The message carries no data, so it may find
// nothing to take; after Destroy has begun, a result is discarded.
void FormWindow::TakePreview() {
  std::optional<GdiObject<HBITMAP>> picture = previews_.Take();
  if (!picture || destroyed_) return;
  preview_ = std::move(*picture);
  if (Shown* image = form_ ? Find(form_->Image2) : nullptr) {
    InvalidateRect(image->hwnd, nullptr, TRUE);
  }
}

void FormWindow::DeliverDrop(DataObject data, std::int32_t effect, std::int16_t button,
                             std::int16_t shift, float x, float y) {
  if (form_ == nullptr) return;
  RunMeasured(ListDrop(*form_, std::move(data), effect, button, shift, x, y));
}

void FormWindow::RunMeasured(MeasuredEvent event, std::function<void()> shown) {
  delivery_.Run(std::move(event.paths),
                [this, handler = std::move(event.handler), shown = std::move(shown)] {
                  if (form_ == nullptr || destroyed_ || form_->Unloaded) return;
                  if (shown) shown();
                  ForgetPreview();
                  handler();
                  Sync();
                });
}

void FormWindow::Destroy() {
  if (destroyed_ || hwnd_ == nullptr) return;
  destroyed_ = true;
  *accessibleOwner_ = nullptr;
  if (Shown* list = form_ ? Find(form_->DropList) : nullptr) RevokeDragDrop(list->hwnd);
  delivery_.Cancel();
  delivery_.SetWindow(nullptr);
  previews_.Stop(kPreviewStopWait);
  preview_.reset();
  DestroyWindow(hwnd_);
}

// Passes on the colours still painted with, those of the window, the shape and each label, so that
// brushes for past colours do not pile up as colours change.
void FormWindow::ReleaseUnusedBrushes() {
  std::vector<ColorValue> inUse{backColor_, shapeColor_};
  for (const Shown& c : controls_) {
    if (c.kind == ControlKind::Label) inUse.push_back(c.backColor);
  }
  gdi_.ReleaseBrushesBut(inUse);
}

// The shape is drawn over the background here and has no window, so a change to its colour reaches
// the screen through the InvalidateRect in Sync.
void FormWindow::PaintBackground(HDC dc) {
  RECT client{};
  GetClientRect(hwnd_, &client);
  FillRect(dc, &client, gdi_.BrushFor(backColor_));
  if (form_) {
    const Rect& r = form_->Shape1.rect;
    RECT shape{Px(r.left), Px(r.top), Px(r.left + r.width), Px(r.top + r.height)};
    if (form_->Shape1.visible) FillRect(dc, &shape, gdi_.BrushFor(shapeColor_));
  }
}

void FormWindow::PaintPicture(HWND hwnd, HDC dc) {
  RECT client{};
  GetClientRect(hwnd, &client);
  if (!preview_) {
    // No picture: the frame shows what lies behind it.
    FillRect(dc, &client, gdi_.BrushFor(backColor_));
    return;
  }
  // GetClientRect gives left and top as 0, so right and bottom serve as the width and height
  // below.
  BITMAP info{};
  GetObjectW(preview_.get(), sizeof info, &info);
  const MemoryDc memory(CreateCompatibleDC(dc));
  // Declared after memory, so it is destroyed first and the bitmap is out of the DC before the DC
  // goes.
  const Selection selected(memory.get(), preview_.get());
  // The preview was decoded for the frame's size, so a plain copy is the usual case; a bitmap of
  // another size is stretched to fill the frame.
  if (info.bmWidth == client.right && info.bmHeight == client.bottom) {
    BitBlt(dc, 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
  } else {
    SetStretchBltMode(dc, HALFTONE);
    // Win32 requires the brush origin to be set again after HALFTONE is chosen, or the brush
    // pattern may be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, 0, 0, client.right, client.bottom, memory.get(), 0, 0, info.bmWidth,
               info.bmHeight, SRCCOPY);
  }
}

// Focuses the list when it is shown, since it covers the sliders, and otherwise the first slider.
// If that control has no window, the next tab stop is taken.
void FormWindow::SetFocusToFirstStop() {
  if (form_ == nullptr) return;
  const Control& first =
      form_->DropList.visible ? static_cast<const Control&>(form_->DropList) : form_->R_HScroll;
  if (Shown* c = Find(first)) {
    SetFocus(c->hwnd);
  } else if (HWND next = GetNextDlgTabItem(hwnd_, nullptr, FALSE)) {
    SetFocus(next);
  }
}

// A scroll bar control does not move its own thumb. The committed value goes to the model, and
// Sync then moves the thumb to it.
void FormWindow::OnScroll(WPARAM wParam, LPARAM lParam) {
  Shown* c = Find(reinterpret_cast<HWND>(lParam));
  if (c == nullptr || c->kind != ControlKind::Slider) return;
  auto& slider = static_cast<Slider&>(*c->model);
  // The position is the signed high word: -5 arrives as 65531, and the cast to short restores it.
  // An empty result means this message commits no value.
  const std::optional<int> value =
      ScrollCommit(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), slider.Value(),
                   {slider.min, slider.max, slider.smallChange, slider.largeChange});
  if (value) slider.SetValue(static_cast<std::int16_t>(*value));
  Sync();
}

// Menu and accelerator commands carry no window handle, so Find gives null and they end here.
void FormWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  Shown* c = Find(reinterpret_cast<HWND>(lParam));
  if (c == nullptr || form_ == nullptr) return;
  const UINT code = HIWORD(wParam);
  if (c->kind == ControlKind::Button && code == BN_CLICKED) {
    if (EventHandler click = ClickHandlerOf(*form_, *c->model)) (form_->*click)();
  } else if (c->kind == ControlKind::List && code == LBN_SELCHANGE) {
    OnSelectionChange(*c);
    // No Sync yet: the delivery calls it once the form has the new index and its click handler has
    // run.
    return;
  }
  Sync();
}

void FormWindow::OnSelectionChange(Shown& list) {
  const int index = static_cast<int>(SendMessageW(list.hwnd, LB_GETCURSEL, 0, 0));
  // A selected picture is measured first, off the window's thread; the list
  // shows the selection already.
  RunMeasured(ListSelection(*form_, index), [&list, index] { list.listIndex = index; });
}

// Colours a label and returns the brush for the rest of its area. Disabled text boxes send this
// message too; for them 0 is returned and Handle leaves the colours to the system.
LRESULT FormWindow::OnColorStatic(HDC dc, HWND control) {
  Shown* c = Find(control);
  if (c == nullptr || c->kind != ControlKind::Label) return 0;
  SetTextColor(dc, ToColorRef(c->foreColor));
  SetBkColor(dc, ToColorRef(c->backColor));
  SetBkMode(dc, OPAQUE);
  return reinterpret_cast<LRESULT>(gdi_.BrushFor(c->backColor));
}

void FormWindow::OnFormMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  if (form_ == nullptr) return;
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // A disabled value box passes its presses to the window; they are not
  // presses on the window's background.
  HWND child = ChildWindowFromPointEx(hwnd_, at, CWP_SKIPINVISIBLE);
  // ChildWindowFromPointEx returns the window itself for bare background, so any other window here
  // is a child that let the press through.
  if (child != nullptr && child != hwnd_) return;
  // The form gets positions in twips: a press at pixel 20, 10 at 96 DPI arrives as 300, 150.
  DeliverPress(*form_, kFormMouse, IsDoubleClick(message), ButtonOf(message), ShiftState(wParam),
               Twips(at.x), Twips(at.y));
  Sync();
}

// Positions are relative to the label's own corner, since the message was sent to its window. A
// label without mouse handlers swallows the press.
void FormWindow::OnLabelMouse(Shown& c, UINT message, WPARAM wParam, LPARAM lParam) {
  if (form_ == nullptr) return;
  if (const MouseHandlers* handlers = MouseHandlersOf(*form_, *c.model)) {
    DeliverPress(*form_, *handlers, IsDoubleClick(message), ButtonOf(message), ShiftState(wParam),
                 Twips(GET_X_LPARAM(lParam)), Twips(GET_Y_LPARAM(lParam)));
  }
  Sync();
}

LRESULT CALLBACK FormWindow::ControlSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<FormWindow*>(data);
  Shown* c = self->Find(hwnd);
  if (c == nullptr) return DefSubclassProc(hwnd, message, wParam, lParam);
  if (message == WM_GETOBJECT && c->kind != ControlKind::Label) {
    if (LRESULT object = AnswerGetObject(self->accessibleOwner_, hwnd, wParam, lParam)) {
      return object;
    }
  }
  if (c->kind == ControlKind::Slider) {
    switch (message) {
      case WM_GETDLGCODE:
        // The arrow keys move the slider rather than the focus.
        return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTARROWS;
      case WM_LBUTTONDOWN:
        if (GetFocus() != hwnd) SetFocus(hwnd);
        break;
      default:
        break;
    }
  } else if (c->kind == ControlKind::Label && ButtonOf(message) != 0) {
    // A press or double-click of any button on a label.
    self->OnLabelMouse(*c, message, wParam, lParam);
    return 0;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FormWindow::PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowOwner<FormWindow>(hwnd, message, lParam);
  switch (message) {
    case WM_ERASEBKGND:
      // PaintPicture covers the whole frame, so erasing first would only add flicker.
      return 1;
    case WM_PAINT: {
      // BeginPaint and EndPaint run even without an owner, because they validate the area;
      // otherwise WM_PAINT would keep coming.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      if (self) self->PaintPicture(hwnd, dc);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK FormWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowOwner<FormWindow>(hwnd, message, lParam);
  // Handle uses hwnd_ for messages that arrive before CreateWindowExW has returned, so it is set
  // at the first chance.
  if (message == WM_NCCREATE && self != nullptr) self->hwnd_ = hwnd;
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // A press or double-click of any button on the window's background.
  if (ButtonOf(message) != 0) {
    OnFormMouse(message, wParam, lParam);
    return 0;
  }
  switch (message) {
    case WM_HSCROLL:
      OnScroll(wParam, lParam);
      return 0;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    case WM_CTLCOLORSTATIC:
      // A brush of 0 means the control is no label, and the message goes on to the default
      // handling.
      if (LRESULT brush =
              OnColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam))) {
        return brush;
      }
      break;
    case WM_ERASEBKGND:
      PaintBackground(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_SETCURSOR:
      // Busy while a drop's pictures are measured; the window still answers.
      if (delivery_.Busy()) {
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        // TRUE stops further processing, which would set the class's arrow cursor again.
        return TRUE;
      }
      break;
    case kPreviewMessage:
      TakePreview();
      return 0;
    case WM_SHOWWINDOW:
      // Shown or hidden from outside too (a second copy brings it forward).
      if (lParam == 0 && form_ && !destroyed_) form_->Visible = wParam != 0;
      break;
    case WM_ACTIVATE:
      // The focused child is remembered as the window loses activation, and gets the focus back on
      // return only if it is still visible, enabled and a tab stop. A slider now under the list
      // fails the last test.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) savedFocus_ = focus;
      } else if (savedFocus_ && IsWindowVisible(savedFocus_) && IsWindowEnabled(savedFocus_) &&
                 (GetWindowLongPtrW(savedFocus_, GWL_STYLE) & WS_TABSTOP)) {
        SetFocus(savedFocus_);
      } else {
        SetFocusToFirstStop();
      }
      // The default handling is skipped, as it would give the focus to the window itself and not
      // to a control.
      return 0;
    case WM_CLOSE:
      // The close box unloads the window, in its turn after a drop that is
      // being measured.
      if (delivery_.HoldWhileBusy(hwnd_, message, wParam, lParam)) return 0;
      // Before Attach there is no form to unload, so the window is destroyed directly.
      if (form_) {
        form_->Unload();
      } else {
        Destroy();
      }
      return 0;
    case WM_ENDSESSION:
      // A zero wParam means the session is not ending after all, and the form stays.
      if (wParam && form_ && !destroyed_) form_->Unload();
      return 0;
    case WM_DESTROY:
      // Ends the message loop, except when the destructor is what destroys the window.
      if (quitOnDestroy_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace vimbo::win32
