// The whole window in the test's own process: frmColor on the Win32
// platform, driven with the messages the system sends for a user's doing.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file_drop_data.h"
#include "fixtures.h"
#include "test_platform.h"

namespace vimbo::win32 {
namespace {

using namespace std::chrono_literals;
using test::ClipboardText;
using test::PumpUntil;
using test::PutOnClipboard;

class FormWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, test::kTestKey);
    PutOnClipboard(L"held before");
    platform = std::make_unique<Win32Platform>(GetModuleHandleW(nullptr), Options());
    form = std::make_unique<frmColor>(*platform);
    platform->Attach(*form);
    form->Form_Load();
    window()->Sync();
    hwnd = window()->hwnd();
  }

  void TearDown() override {
    if (!form->Unloaded) form->Unload();
    form.reset();
    platform.reset();
    test::DrainMessages();
    RegDeleteTreeW(HKEY_CURRENT_USER, test::kTestKey);
  }

  virtual Win32Platform::Options Options() { return test::TestOptions(); }

  FormWindow* window() const { return platform->Window(); }
  // Runs the message loop until what was measured is handled, the held
  // input after it, and every preview decoded.
  bool Settle() {
    return PumpUntil([this] { return !platform->Delivery().Busy(); }) &&
           PumpUntil([this] { return window()->PreviewDecodesRunning() == 0; });
  }
  // The busy cursor, as the window sets it when the pointer moves over it.
  bool ShowsBusyCursor() const {
    SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor() == LoadCursorW(nullptr, IDC_APPSTARTING);
  }
  HWND Control(const char* name) const { return window()->ControlWindow(name); }
  int Px(double twips) const { return window()->Px(twips); }

  RECT ClientRectOf(HWND control) const {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  int OuterHeight() const {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r.bottom - r.top;
  }
  void Scroll(const char* slider, int code, int thumb = 0) {
    SendMessageW(hwnd, WM_HSCROLL, MAKEWPARAM(code, thumb),
                 reinterpret_cast<LPARAM>(Control(slider)));
  }
  void Click(const char* button) {
    HWND control = Control(button);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
  }
  std::wstring TextOf(HWND control) const {
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    return text;
  }
  std::vector<std::wstring> ListItems() const {
    std::vector<std::wstring> items;
    HWND list = Control("DropList");
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t item[MAX_PATH] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      items.emplace_back(item);
    }
    return items;
  }
  // A press the system gives the window itself, at a place in twips.
  void PressOnWindow(UINT message, int leftTwips, int topTwips) {
    SendMessageW(hwnd, message, 0, MAKELPARAM(Px(leftTwips), Px(topTwips)));
  }

  std::unique_ptr<Win32Platform> platform;
  std::unique_ptr<frmColor> form;
  HWND hwnd = nullptr;
};

TEST_F(FormWindowTest, OpensWithTheDesignAsAToolWindow) {
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(TextOf(hwnd), L"Vimbo Color for Windows95");
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, Px(2520));
  EXPECT_EQ(client.bottom, Px(2040));

  // Places in twips at the window's resolution.
  const RECT red = ClientRectOf(Control("R_HScroll"));
  EXPECT_EQ(red.left, Px(360));
  EXPECT_EQ(red.top, Px(0));
  EXPECT_EQ(red.right, Px(360) + Px(1692));
  EXPECT_EQ(red.bottom, Px(0) + Px(252));
  const RECT footer = ClientRectOf(Control("Label2"));
  EXPECT_EQ(footer.top, Px(1824));
  EXPECT_EQ(TextOf(Control("Label2")), Wide(form->Label2.caption));
  EXPECT_FALSE(form->Label2.caption.empty());

  // Design order is stacking order: the first control lies in front.
  EXPECT_EQ(GetWindow(hwnd, GW_CHILD), Control("cmdMode"));
  EXPECT_EQ(GetWindow(Control("cmdMode"), GW_HWNDNEXT), Control("DropList"));

  EXPECT_FALSE(IsWindowVisible(Control("DropList")));
  EXPECT_FALSE(IsWindowVisible(Control("cmdCopy")));
  EXPECT_FALSE(IsWindowVisible(Control("TXTCopy")));
  EXPECT_EQ(window()->ControlWindow("Image1"), nullptr);
  for (const char* box : {"TXTRed", "TXTGreen", "TXTBlue"}) {
    EXPECT_FALSE(IsWindowEnabled(Control(box))) << box;
    EXPECT_EQ(TextOf(Control(box)), L"128") << box;
  }
  EXPECT_TRUE(GetWindowLongPtrW(Control("TXTRed"), GWL_STYLE) & ES_CENTER);
  EXPECT_FALSE(GetWindowLongPtrW(Control("TXTGreen"), GWL_STYLE) & ES_CENTER);
  int low = -1, high = -1;
  GetScrollRange(Control("G_HScroll"), SB_CTL, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 255);
  EXPECT_EQ(GetScrollPos(Control("G_HScroll"), SB_CTL), 128);

  // Start-up leaves the clipboard alone.
  EXPECT_EQ(ClipboardText(), L"held before");
}

// The widest value, in the font the box draws with, inside the box's text
// area at the resolution the test runs at (scripts/test-win32.sh runs this
// at 96, 120, 144 and 192 dots per inch, with the Japanese font links).
TEST_F(FormWindowTest, TheWidestValueFitsEveryValueBox) {
  // Run at a resolution on purpose, the test knows it.
  if (const char* dpi = std::getenv("VIMBO_TEST_DPI")) {
    ASSERT_EQ(window()->Dpi(), std::atoi(dpi));
  }
  for (const char* name : {"TXTRed", "TXTGreen", "TXTBlue"}) {
    HWND box = Control(name);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << name;
    // Made to fit, but still readable: 7 points at the least.
    LOGFONTW face{};
    GetObjectW(font, sizeof face, &face);
    EXPECT_GE(std::abs(face.lfHeight), Px(140)) << name;
    SIZE extent{};
    {
      const WindowDc dc(box);
      const Selection selected(dc.get(), font);
      ASSERT_TRUE(GetTextExtentPoint32W(dc.get(), L"255", 3, &extent)) << name;
    }
    RECT client{}, format{};
    GetClientRect(box, &client);
    const auto margins = static_cast<DWORD>(SendMessageW(box, EM_GETMARGINS, 0, 0));
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const int room = client.right - LOWORD(margins) - HIWORD(margins);
    EXPECT_LE(extent.cx, room) << name << ": margins " << LOWORD(margins) << "+" << HIWORD(margins)
                               << " in " << client.right;
    EXPECT_LE(extent.cx, format.right - format.left) << name;
    EXPECT_LE(extent.cy, client.bottom) << name;
  }
}

// What a screen reader reads of a control through the system's
// accessibility objects (oleacc); a missing text reads as empty.
struct Accessible {
  std::wstring name;
  std::wstring value;
};

Accessible AccessibleOf(HWND control) {
  Accessible read;
  ComPtr<IAccessible> object;
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(object.GetAddressOf())))) {
    read.name = L"(no object)";
    return read;
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (object->get_accName(self, &text) == S_OK && text) read.name = text;
  SysFreeString(text);
  text = nullptr;
  if (object->get_accValue(self, &text) == S_OK && text) read.value = text;
  SysFreeString(text);
  return read;
}

TEST_F(FormWindowTest, ScreenReadersReadEachControlByItsLabel) {
  struct Case {
    const char* control;
    const wchar_t* name;
    const wchar_t* value;  // nullptr: not looked at
  };
  const Case cases[] = {
      {"R_HScroll", L"R", L"129"},
      {"G_HScroll", L"G", L"128"},
      {"B_HScroll", L"B", L"0"},
      {"TXTRed", L"R", L"129"},
      {"TXTGreen", L"G", L"128"},
      {"TXTBlue", L"B", L"0"},
      {"DropList", L"ｴｸｽﾌﾟﾛｰﾗなどからここに画像ﾌｧｲﾙをﾄﾞﾗｯｸﾞして下さい。", nullptr},
      {"cmdMode", L"＋", nullptr},
      {"cmdCopy", L"コピー", nullptr},
  };
  // Read after a change: the values are the window's as they are now.
  Scroll("R_HScroll", SB_LINERIGHT);
  Scroll("B_HScroll", SB_LEFT);
  for (const Case& c : cases) {
    const Accessible read = AccessibleOf(Control(c.control));
    EXPECT_EQ(read.name, c.name) << c.control;
    if (c.value) {
      EXPECT_EQ(read.value, c.value) << c.control;
    }
  }

  // A reader may hold an object longer than the window lives.
  ComPtr<IAccessible> held;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(
      Control("R_HScroll"), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
      reinterpret_cast<void**>(held.GetAddressOf()))));
  form->Unload();
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  EXPECT_TRUE(FAILED(held->get_accName(self, &name)));
  EXPECT_EQ(name, nullptr);
}

TEST_F(FormWindowTest, ScrollCodesCommitAtOnceAndTrackingCommitsNothing) {
  struct Step {
    const char* slider;
    int code;
    int thumb;
    const wchar_t* clipboard;  // nullptr: untouched
  };
  const Step steps[] = {
      {"R_HScroll", SB_LINERIGHT, 0, L"\"#818080\""},
      {"R_HScroll", SB_PAGERIGHT, 0, L"\"#918080\""},
      {"G_HScroll", SB_LEFT, 0, L"\"#910080\""},
      {"B_HScroll", SB_RIGHT, 0, L"\"#9100FF\""},
      {"B_HScroll", SB_THUMBTRACK, 10, nullptr},
      {"B_HScroll", SB_ENDSCROLL, 0, nullptr},
      {"B_HScroll", SB_THUMBPOSITION, 10, L"\"#91000A\""},
      {"G_HScroll", SB_LINELEFT, 0, nullptr},  // already at 0: no change
      {"R_HScroll", SB_PAGELEFT, 0, L"\"#81000A\""},
  };
  for (const Step& step : steps) {
    PutOnClipboard(L"marker");
    Scroll(step.slider, step.code, step.thumb);
    EXPECT_EQ(ClipboardText(), step.clipboard ? step.clipboard : L"marker")
        << step.slider << " code " << step.code;
  }
  EXPECT_EQ(GetScrollPos(Control("R_HScroll"), SB_CTL), 129);
  EXPECT_EQ(GetScrollPos(Control("B_HScroll"), SB_CTL), 10);
  EXPECT_EQ(TextOf(Control("TXTRed")), L"129");
  EXPECT_EQ(TextOf(Control("TXTBlue")), L"10");
}

TEST_F(FormWindowTest, LabelsAndBackgroundTakeTheChosenColour) {
  Scroll("R_HScroll", SB_RIGHT);
  Scroll("B_HScroll", SB_LEFT);
  HDC dc = GetDC(hwnd);
  for (const char* label : {"Label1", "Label2", "Label3", "lbl_R", "lbl_G", "lbl_B"}) {
    const LRESULT brush = SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(Control(label)));
    EXPECT_NE(brush, 0) << label;
    EXPECT_EQ(GetBkColor(dc), RGB(255, 128, 0)) << label;
  }
  SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(Control("lbl_G")));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 255, 0));
  ReleaseDC(hwnd, dc);
}

TEST_F(FormWindowTest, ModeButtonShowsTheListAndBackSetsTheHeight) {
  Click("cmdMode");
  EXPECT_TRUE(IsWindowVisible(Control("DropList")));
  // The sliders under the list take no keys.
  EXPECT_FALSE(GetWindowLongPtrW(Control("R_HScroll"), GWL_STYLE) & WS_TABSTOP);
  Click("cmdMode");
  EXPECT_FALSE(IsWindowVisible(Control("DropList")));
  EXPECT_TRUE(GetWindowLongPtrW(Control("R_HScroll"), GWL_STYLE) & WS_TABSTOP);
  EXPECT_EQ(OuterHeight(), Px(2300));
}

TEST_F(FormWindowTest, CoveredControlsTakeNoFocusKeysWheelOrClick) {
  Click("cmdMode");
  ASSERT_TRUE(IsWindowVisible(Control("DropList")));
  const char* covered[] = {"R_HScroll", "G_HScroll", "B_HScroll", "TXTRed", "TXTGreen",
                           "TXTBlue",   "lbl_R",     "lbl_G",     "lbl_B"};
  const HWND list = Control("DropList");
  for (const char* name : covered) {
    HWND control = Control(name);
    EXPECT_FALSE(IsWindowVisible(control)) << name;
    // A press or a wheel turn at its place goes to the list.
    const RECT r = ClientRectOf(control);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(ChildWindowFromPointEx(hwnd, centre, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED), list)
        << name;
  }
  // Tab and the arrow keys, as the program's message loop hands them to
  // the dialog navigation, from the mode button and from the list: the
  // focus never lands on a covered control and no value changes.
  const int values[] = {form->R_HScroll.Value(), form->G_HScroll.Value(), form->B_HScroll.Value()};
  for (const char* start : {"cmdMode", "DropList"}) {
    SetFocus(Control(start));
    for (int i = 0; i < 24; ++i) {
      for (WPARAM key : {VK_TAB, VK_UP, VK_LEFT, VK_DOWN, VK_RIGHT, VK_PRIOR, VK_HOME}) {
        MSG message{};
        message.hwnd = GetFocus();
        message.message = WM_KEYDOWN;
        message.wParam = key;
        if (!IsDialogMessageW(hwnd, &message)) DispatchMessageW(&message);
        message.hwnd = GetFocus();
        message.message = WM_KEYUP;
        if (!IsDialogMessageW(hwnd, &message)) DispatchMessageW(&message);
        const HWND focus = GetFocus();
        for (const char* name : covered)
          EXPECT_NE(focus, Control(name)) << name << " from " << start;
      }
    }
  }
  EXPECT_EQ(form->R_HScroll.Value(), values[0]);
  EXPECT_EQ(form->G_HScroll.Value(), values[1]);
  EXPECT_EQ(form->B_HScroll.Value(), values[2]);

  // Back in colour mode, everything shows again.
  Click("cmdMode");
  for (const char* name : covered) EXPECT_TRUE(IsWindowVisible(Control(name))) << name;
}

class DropTest : public FormWindowTest {
 protected:
  void SetUp() override {
    FormWindowTest::SetUp();
    test::WriteGif(folder.Path(L"a.gif"), 640, 480);
    test::WriteBytes(folder.Path(L"notes.txt"), {'n', 'o'});
    test::WriteJpeg(folder.Path(L"写真 b.jpg"), 30, 40);
    Click("cmdMode");
  }

  DWORD Enter(IDataObject* data, DWORD effect) {
    POINTL at = ListPoint();
    window()->DropTarget()->DragEnter(data, MK_LBUTTON, at, &effect);
    return effect;
  }
  // The drop as the source makes it; the handler may still be to come.
  DWORD DropNow(IDataObject* data) {
    POINTL at = ListPoint();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    window()->DropTarget()->DragEnter(data, MK_LBUTTON, at, &effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    window()->DropTarget()->Drop(data, 0, at, &effect);
    return effect;
  }
  // The drop, handled, with its preview.
  DWORD Drop(IDataObject* data) {
    const DWORD effect = DropNow(data);
    EXPECT_TRUE(Settle());
    return effect;
  }
  // The user's choice of an entry of the list.
  void SelectNow(int index) {
    HWND list = Control("DropList");
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  }
  void Select(int index) {
    SelectNow(index);
    EXPECT_TRUE(Settle());
  }
  POINTL ListPoint() const {
    RECT r{};
    GetWindowRect(Control("DropList"), &r);
    return POINTL{r.left + 5, r.top + 5};
  }

  test::TempFolder folder;
};

TEST_F(DropTest, OffersOnlyTheCopyEffect) {
  auto* data = new test::FileDropData({folder.Path(L"a.gif")});
  EXPECT_EQ(Enter(data, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK),
            static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(Enter(data, DROPEFFECT_MOVE | DROPEFFECT_LINK), static_cast<DWORD>(DROPEFFECT_NONE));
  window()->DropTarget()->DragLeave();
  data->Release();
}

TEST_F(DropTest, DroppedPicturesAreListedCopiedAndTheFirstPreviewed) {
  const std::wstring gif = folder.Path(L"a.gif"), jpeg = folder.Path(L"写真 b.jpg");
  auto* data = new test::FileDropData({gif, folder.Path(L"notes.txt"), jpeg});
  EXPECT_EQ(Drop(data), static_cast<DWORD>(DROPEFFECT_COPY));
  data->Release();

  EXPECT_EQ(ListItems(), (std::vector<std::wstring>{gif, jpeg}));
  EXPECT_EQ(ClipboardText(),
            L"\r\n<A HREF=\"a.gif\"><IMG SRC=\"a.gif\" WIDTH=200 HEIGHT=150 BORDER=0></A>"
            L"\r\n<A HREF=\"写真 b.jpg\"><IMG SRC=\"写真 b.jpg\" WIDTH=150 HEIGHT=200 "
            L"BORDER=0></A>");
  EXPECT_EQ(OuterHeight(), Px(2052 + 1500 + 500));
  const RECT preview = ClientRectOf(Control("Image2"));
  EXPECT_EQ(preview.left, Px(240));
  EXPECT_EQ(preview.top, Px(2160));
  EXPECT_EQ(preview.right - preview.left, Px(2000));
  EXPECT_EQ(preview.bottom - preview.top, Px(1500));

  // Selecting the second entry previews it and sizes the window for it.
  Select(1);
  EXPECT_EQ(OuterHeight(), Px(2052 + 2000 + 500));
  EXPECT_EQ(ClientRectOf(Control("Image2")).right - preview.left, Px(1500));
  EXPECT_EQ(ClipboardText().value_or(L"").substr(0, 13), L"\r\n<A HREF=\"a.");

  // Data without a file list leaves the list and the clipboard alone.
  auto* text = new test::FileDropData({}, false);
  Drop(text);
  text->Release();
  EXPECT_EQ(ListItems().size(), 2u);
  EXPECT_EQ(ClipboardText().value_or(L"").substr(0, 13), L"\r\n<A HREF=\"a.");
}

// Counts the releases of a drop's storage, which ReleaseStgMedium makes.
class ReleaseCounter final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override {
    ++released;
    return 1;
  }
  int released = 0;
};

// Data that offers a file list (CF_HDROP) but delivers it in a form that
// cannot be read as one.
enum class OddMedium { Stream, ShortBlock, ListOutsideBlock, UnendedList };

class OddMediumData final : public test::FileDropData {
 public:
  OddMediumData(OddMedium odd, ReleaseCounter& counter)
      : FileDropData({L"C:\\a.gif"}), odd_(odd), counter_(counter) {}
  ~OddMediumData() override {
    if (block_) GlobalFree(block_);
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    // The counter stands in for the storage's owner: the block stays this
    // object's to free.
    medium->pUnkForRelease = &counter_;
    if (odd_ == OddMedium::Stream) {
      medium->tymed = TYMED_ISTREAM;
      return CreateStreamOnHGlobal(nullptr, TRUE, &medium->pstm);
    }
    const SIZE_T size = odd_ == OddMedium::ShortBlock ? 8 : sizeof(DROPFILES) + 32;
    block_ = GlobalAlloc(GMEM_FIXED, size);
    auto* bytes = static_cast<std::uint8_t*>(block_);
    // Names of "a" with no ending anywhere in the block.
    for (SIZE_T i = 0; i < GlobalSize(block_); ++i) bytes[i] = i % 2 ? 0 : 'a';
    if (odd_ != OddMedium::ShortBlock) {
      DROPFILES header{};
      header.pFiles = odd_ == OddMedium::ListOutsideBlock ? 4096 : sizeof(DROPFILES);
      header.fWide = TRUE;
      std::memcpy(bytes, &header, sizeof header);
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block_;
    return S_OK;
  }

 private:
  OddMedium odd_;
  ReleaseCounter& counter_;
  HGLOBAL block_ = nullptr;
};

TEST_F(DropTest, AFileListThatCannotBeReadSafelyIsNoFileList) {
  const std::wstring gif = folder.Path(L"a.gif");
  auto* listed = new test::FileDropData({gif});
  Drop(listed);
  listed->Release();
  ASSERT_EQ(ListItems(), std::vector<std::wstring>{gif});
  const std::optional<std::wstring> copied = ClipboardText();

  for (OddMedium odd : {OddMedium::Stream, OddMedium::ShortBlock, OddMedium::ListOutsideBlock,
                        OddMedium::UnendedList}) {
    ReleaseCounter counter;
    auto* data = new OddMediumData(odd, counter);
    Drop(data);
    data->Release();
    const int kind = static_cast<int>(odd);
    EXPECT_EQ(ListItems(), std::vector<std::wstring>{gif}) << kind;
    EXPECT_EQ(ClipboardText(), copied) << kind;
    EXPECT_EQ(counter.released, 1) << kind;
  }
}

// Whether two colours differ by little in each channel (scaling may round).
bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) < 8 && std::abs(GetGValue(a) - GetGValue(b)) < 8 &&
         std::abs(GetBValue(a) - GetBValue(b)) < 8;
}

// The colour in the middle of the preview; CLR_INVALID when it shows none.
COLORREF PreviewColor(HBITMAP preview) {
  if (preview == nullptr) return CLR_INVALID;
  BITMAP info{};
  GetObjectW(preview, sizeof info, &info);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, preview);
  const COLORREF color = GetPixel(dc, info.bmWidth / 2, info.bmHeight / 2);
  SelectObject(dc, old);
  DeleteDC(dc);
  return color;
}

TEST_F(DropTest, ANewDropOrSelectionOfTheSamePathDecodesItAfresh) {
  const auto previewColor = [this] { return PreviewColor(window()->Preview()); };
  // The same file changed between the drops, its size kept.
  const std::wstring picture = folder.Path(L"same.bmp");
  test::WriteBmp(picture, 64, 48, false, 0xFF0000);
  auto* data = new test::FileDropData({picture});
  Drop(data);
  EXPECT_TRUE(Near(previewColor(), RGB(255, 0, 0))) << std::hex << previewColor();
  test::WriteBmp(picture, 64, 48, false, 0x0000FF);
  Drop(data);
  data->Release();
  EXPECT_TRUE(Near(previewColor(), RGB(0, 0, 255))) << std::hex << previewColor();

  test::WriteBmp(picture, 64, 48, false, 0x00FF00);
  Select(0);
  EXPECT_TRUE(Near(previewColor(), RGB(0, 255, 0))) << std::hex << previewColor();
}

// Where pictures named "slow…" wait, as files on a share that answers
// slowly or on a mount that hangs, until the test opens it. Copies share
// one gate, which outlives the test for the workers still waiting at it.
class Gate {
 public:
  void Open() { Set(true); }
  void Close() { Set(false); }
  void PassIfSlow(const std::wstring& path) const {
    if (path.find(L"\\slow") == std::wstring::npos) return;
    std::unique_lock lock(s_->mutex);
    s_->changed.wait(lock, [&] { return s_->open; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  void Set(bool open) const {
    {
      std::lock_guard lock(s_->mutex);
      s_->open = open;
    }
    s_->changed.notify_all();
  }
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

// Every text the clipboard takes, in order, as a clipboard viewer is told.
class ClipboardRecorder {
 public:
  ClipboardRecorder() {
    WNDCLASSW viewer{};
    viewer.lpfnWndProc = &Proc;
    viewer.hInstance = GetModuleHandleW(nullptr);
    viewer.lpszClassName = L"VimboTestClipboardViewer";
    RegisterClassW(&viewer);
    hwnd_ = CreateWindowExW(0, viewer.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            viewer.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    next_ = SetClipboardViewer(hwnd_);
    texts.clear();
  }
  ~ClipboardRecorder() {
    ChangeClipboardChain(hwnd_, next_);
    DestroyWindow(hwnd_);
  }
  ClipboardRecorder(const ClipboardRecorder&) = delete;
  ClipboardRecorder& operator=(const ClipboardRecorder&) = delete;

  std::vector<std::wstring> texts;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ClipboardRecorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_DRAWCLIPBOARD) {
      // Emptied, then filled: only the texts count.
      const std::optional<std::wstring> text = ClipboardText();
      if (text && !text->empty()) self->texts.push_back(*text);
      if (self->next_) SendMessageW(self->next_, message, wParam, lParam);
      return 0;
    }
    if (self && message == WM_CHANGECBCHAIN) {
      if (reinterpret_cast<HWND>(wParam) == self->next_) {
        self->next_ = reinterpret_cast<HWND>(lParam);
      } else if (self->next_) {
        SendMessageW(self->next_, message, wParam, lParam);
      }
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
  HWND next_ = nullptr;
};

// The copied line of a 640 by 480 picture.
std::wstring Line(const std::wstring& name) {
  return L"\r\n<A HREF=\"" + name + L"\"><IMG SRC=\"" + name +
         L"\" WIDTH=200 HEIGHT=150 BORDER=0></A>";
}

// Drops whose pictures measure 640 by 480 pixels, the slow ones once the
// gate opens, with a time limit far beyond the test's own waits.
class SlowDropTest : public DropTest {
 protected:
  Win32Platform::Options Options() override {
    Win32Platform::Options options = test::TestOptions();
    options.measure = [gate = gate](const Text& path) -> std::optional<PictureSize> {
      gate.PassIfSlow(Wide(path));
      return PictureSize{640 * 15.0f, 480 * 15.0f};
    };
    options.measureTimeLimit = 60s;
    return options;
  }
  ~SlowDropTest() override { gate.Open(); }

  Gate gate;
};

TEST_F(SlowDropTest, AHangingFileLeavesTheWindowAnsweringAndInputWaitsItsTurn) {
  ClipboardRecorder copies;
  auto* data = new test::FileDropData(
      {folder.Path(L"a.gif"), folder.Path(L"slow b.jpg"), folder.Path(L"c.bmp")});
  EXPECT_EQ(DropNow(data), static_cast<DWORD>(DROPEFFECT_COPY));
  data->Release();
  // The source has its answer while b.jpg hangs: busy, nothing handled yet,
  // and the window answers.
  ASSERT_TRUE(platform->Delivery().Busy());
  EXPECT_TRUE(ShowsBusyCursor());
  EXPECT_TRUE(ListItems().empty());
  EXPECT_TRUE(test::AnswersAnotherThread(hwnd));

  // Meanwhile a key moves the red slider, a second drop comes and the close
  // box is pressed: none of them is taken yet.
  const std::int16_t red = form->R_HScroll.Value();
  PostMessageW(Control("R_HScroll"), WM_KEYDOWN, VK_RIGHT, 0);
  test::DrainMessages();
  auto* second = new test::FileDropData({folder.Path(L"d.jpg")});
  DropNow(second);
  second->Release();
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(form->R_HScroll.Value(), red);
  EXPECT_TRUE(copies.texts.empty());
  EXPECT_FALSE(form->Unloaded);
  EXPECT_TRUE(platform->Delivery().Busy());

  gate.Open();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(form->R_HScroll.Value(), red + 1);
  // The drop with its files in drop order, then the slider's copy, then the
  // second drop, then the close: in the order they came.
  ASSERT_EQ(copies.texts.size(), 3u);
  EXPECT_EQ(copies.texts[0], Line(L"a.gif") + Line(L"slow b.jpg") + Line(L"c.bmp"));
  EXPECT_EQ(copies.texts[1], L"\"#818080\"");
  EXPECT_EQ(copies.texts[2], Line(L"d.jpg"));
  EXPECT_EQ(form->DropList.items, std::vector<Text>{FromWide(folder.Path(L"d.jpg"))});
  EXPECT_TRUE(form->Unloaded);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(SlowDropTest, AFileThatNeverAnswersIsPassedOverAndItsSelectionShowsNothingNew) {
  platform->Delivery().SetTimeLimit(200ms);
  const std::wstring a = folder.Path(L"a.gif"), c = folder.Path(L"c.bmp");
  auto* data = new test::FileDropData({a, folder.Path(L"slow b.jpg"), c});
  Drop(data);
  data->Release();
  EXPECT_EQ(ListItems(), (std::vector<std::wstring>{a, c}));
  EXPECT_EQ(ClipboardText(), Line(L"a.gif") + Line(L"c.bmp"));
  EXPECT_FALSE(ShowsBusyCursor());

  // An entry that hangs, selected: the window answers meanwhile, and the
  // unreadable picture leaves the preview with the drop's first one.
  form->DropList.items.push_back(FromWide(folder.Path(L"slow e.jpg")));
  window()->Sync();
  SelectNow(2);
  EXPECT_TRUE(test::AnswersAnotherThread(hwnd));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(form->DropList.listIndex, 2);
  EXPECT_EQ(form->Image2.picture, FromWide(a));
}

TEST_F(SlowDropTest, EscPassesOverTheFilesStillUnanswered) {
  ClipboardRecorder copies;
  const std::wstring a = folder.Path(L"a.gif"), c = folder.Path(L"c.bmp");
  auto* data = new test::FileDropData({a, folder.Path(L"slow b.jpg"), c});
  DropNow(data);
  data->Release();
  ASSERT_TRUE(platform->Delivery().Busy());
  PostMessageW(Control("DropList"), WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageW(Control("DropList"), WM_KEYUP, VK_ESCAPE, 0xC0000001);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(ShowsBusyCursor());
  ASSERT_EQ(copies.texts.size(), 1u);
  EXPECT_EQ(copies.texts[0], Line(L"a.gif") + Line(L"c.bmp"));
  EXPECT_EQ(ListItems(), (std::vector<std::wstring>{a, c}));
}

// A press on the frame's close box while a drop is measured, with its
// release as the system gives it: to the window while the window has the
// capture (the system tracks the box), else on the frame. The system's
// tracking ends in a close request, which waits for the drop; the window
// then unloads and its tray icon goes. A tracking that started after the
// button went up would wait for the user's next click.
TEST_F(SlowDropTest, TheCloseBoxPressedWhileMeasuringUnloadsAfterTheDrop) {
  ClipboardRecorder copies;
  NOTIFYICONDATAW icon = ToNotifyIconData(form->TrayIconData);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));
  auto* data = new test::FileDropData({folder.Path(L"a.gif"), folder.Path(L"slow b.jpg")});
  DropNow(data);
  data->Release();
  ASSERT_TRUE(platform->Delivery().Busy());

  RECT frame{};
  GetWindowRect(hwnd, &frame);
  const POINT box{frame.right - GetSystemMetrics(SM_CXSMSIZE) / 2 - 4,
                  frame.top + GetSystemMetrics(SM_CYSMCAPTION) / 2 + 2};
  const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(box.x, box.y));
  ASSERT_EQ(hit, HTCLOSE);
  POINT inClient = box;
  ScreenToClient(hwnd, &inClient);
  std::atomic<bool> stop{false}, pressTaken{false}, released{false}, lateTracking{false};
  const DWORD thread = GetCurrentThreadId();
  const auto captured = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) && info.hwndCapture == hwnd;
  };
  const auto within = [&](auto condition, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (!condition() && !stop && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
    }
    return condition();
  };
  // The user: the button goes up once the window has taken the press.
  std::thread user([&] {
    within([&] { return pressTaken.load(); }, 10s);
    if (within(captured, 3s)) {
      PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(inClient.x, inClient.y));
      within([&] { return !captured(); }, 10s);
    } else {
      PostMessageW(hwnd, WM_NCLBUTTONUP, HTCLOSE, MAKELPARAM(box.x, box.y));
    }
    released = true;
    // A tracking begun later ends with the user's next click.
    while (!stop) {
      if (captured()) {
        lateTracking = true;
        PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(inClient.x, inClient.y));
      }
      std::this_thread::sleep_for(20ms);
    }
  });
  // The press, taken as the message loop takes it.
  PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(box.x, box.y));
  MSG press{};
  EXPECT_TRUE(PeekMessageW(&press, hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
  pressTaken = true;
  DispatchMessageW(&press);
  EXPECT_TRUE(test::PumpUntil([&] { return released.load(); }));
  test::PumpUntil([] { return false; }, 100);
  EXPECT_FALSE(form->Unloaded);

  gate.Open();
  const bool unloaded = test::PumpUntil([&] { return form->Unloaded; }, 5000);
  stop = true;
  user.join();
  EXPECT_TRUE(unloaded);
  EXPECT_FALSE(lateTracking);
  ASSERT_EQ(copies.texts.size(), 1u);
  EXPECT_EQ(copies.texts[0], Line(L"a.gif") + Line(L"slow b.jpg"));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
}

// Previews of pictures named "slow…" decoded once the gate opens.
class SlowPreviewTest : public DropTest {
 protected:
  Win32Platform::Options Options() override {
    Win32Platform::Options options = test::TestOptions();
    options.decodePreview = [gate = gate](const std::wstring& path, int width, int height) {
      gate.PassIfSlow(path);
      return DecodePreviewPicture(path, width, height);
    };
    return options;
  }
  ~SlowPreviewTest() override { gate.Open(); }
  bool Handled() {
    return PumpUntil([this] { return !platform->Delivery().Busy(); });
  }

  Gate gate;
};

TEST_F(SlowPreviewTest, AHangingDecodeLeavesTheWindowAnsweringAndANewerSelectionWins) {
  const std::wstring red = folder.Path(L"slow red.bmp"), blue = folder.Path(L"blue.bmp");
  test::WriteBmp(red, 64, 48, false, 0xFF0000);
  test::WriteBmp(blue, 64, 48, false, 0x0000FF);
  auto* data = new test::FileDropData({red, blue});
  DropNow(data);
  data->Release();
  ASSERT_TRUE(Handled());
  EXPECT_EQ(ListItems(), (std::vector<std::wstring>{red, blue}));
  EXPECT_EQ(window()->Preview(), nullptr);
  EXPECT_TRUE(test::AnswersAnotherThread(hwnd));

  SelectNow(1);
  ASSERT_TRUE(PumpUntil([this] { return window()->Preview() != nullptr; }));
  EXPECT_TRUE(Near(PreviewColor(window()->Preview()), RGB(0, 0, 255)));
  // The hanging decode ends after all: its picture is thrown away.
  gate.Open();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Near(PreviewColor(window()->Preview()), RGB(0, 0, 255)));

  // The window goes while a decode hangs: it goes without waiting for it
  // and is never handed its picture.
  gate.Close();
  SelectNow(0);
  ASSERT_TRUE(Handled());
  EXPECT_EQ(window()->Preview(), nullptr);
  form->Unload();
  EXPECT_TRUE(window()->destroyed());
  gate.Open();
  ASSERT_TRUE(PumpUntil([this] { return window()->PreviewDecodesRunning() == 0; }));
  test::DrainMessages();
  EXPECT_EQ(window()->Preview(), nullptr);
}

TEST_F(FormWindowTest, DoubleClickHidesAndTheTrayShowsAgain) {
  // A double-click on a disabled value box reaches the window, but it is no
  // click on the background.
  PressOnWindow(WM_LBUTTONDBLCLK, 2100, 100);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  PressOnWindow(WM_LBUTTONDBLCLK, 900, 1300);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  SendMessageW(hwnd, kTrayCallbackMessage, 0, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  SendMessageW(hwnd, kTrayCallbackMessage, 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(IsWindowVisible(hwnd));

  SendMessageW(Control("Label1"), WM_LBUTTONDBLCLK, 0, MAKELPARAM(3, 3));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  SendMessageW(hwnd, kTrayCallbackMessage, 0, WM_LBUTTONDOWN);
  SendMessageW(Control("lbl_R"), WM_LBUTTONDBLCLK, 0, MAKELPARAM(3, 3));
  EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(FormWindowTest, TheCloseBoxRemovesTheTrayIconAndTheWindow) {
  NOTIFYICONDATAW icon = ToNotifyIconData(form->TrayIconData);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(form->Unloaded);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
}

TEST_F(FormWindowTest, ASecondCopyBringsTheFirstForwardAndEnds) {
  SendMessageW(hwnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(Px(900), Px(1300)));
  ASSERT_FALSE(IsWindowVisible(hwnd));

  Win32Platform::Options options = test::TestOptions();
  options.commandLine = L"vimbo-color.exe c:\\notes.txt";
  Win32Platform second(GetModuleHandleW(nullptr), options);
  frmColor secondForm(second);
  second.Attach(secondForm);
  secondForm.Form_Load();

  EXPECT_TRUE(secondForm.Unloaded);
  EXPECT_FALSE(IsWindow(second.Window()->hwnd()));
  EXPECT_EQ(secondForm.TrayIconData.cbSize, 0u);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(form->Visible);
}

}  // namespace
}  // namespace vimbo::win32
