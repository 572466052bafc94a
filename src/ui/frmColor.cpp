#include "ui/frmColor.h"

#include <algorithm>
#include <cstring>

#include "core/color_code.h"
#include "core/copy_forms.h"
#include "core/image_tags.h"
#include "core/options.h"
#include "tray/Module1.h"
#include "ui/identity.h"

namespace vimbo {
namespace {

constexpr char16_t kTrayTip[] = u"Vimbo Color/ヴィンボぬり～ぃ";

// The suffixes of a command-line document that is handed to the shell.
bool IsDocumentSuffix(const Text& suffix) {
  // Only the last three characters are compared, so PEG stands for .jpeg and TML for .html.
  for (const char16_t* s : {u"TXT", u"JPG", u"PEG", u"HTM", u"TML"}) {
    if (suffix == s) return true;
  }
  return false;
}

// The load handler skips a statement that fails and goes on with the next.
template <typename Statement>
void OnErrorResumeNext(Statement&& statement) {
  try {
    statement();
  } catch (...) {
  }
}

// Puts a text into a field, in the room its text already has.
void AssignText(Variant& field, TextView text) {
  if (Text* held = std::get_if<Text>(&field)) {
    held->assign(text);
  } else {
    field.emplace<Text>(text);
  }
}

bool HoldsText(const Variant& field, TextView text) {
  const Text* held = std::get_if<Text>(&field);
  return held && *held == text;
}

}  // namespace

// An integer becomes decimal text, so option 2 is stored as "2"; a field that holds none of the
// three types gives an empty text.
Text VariantText(const Variant& v) {
  if (const Text* t = std::get_if<Text>(&v)) return *t;
  if (const std::int16_t* i = std::get_if<std::int16_t>(&v)) return DecimalText(*i);
  if (const std::int32_t* l = std::get_if<std::int32_t>(&v)) return DecimalText(*l);
  return Text();
}

frmColor::frmColor(Platform& platform) : platform_(platform) {
  Design();
  hWnd = platform_.CreateWindowHandle();
  Icon = platform_.WindowIcon();
  RegisterHandle(hWnd);
}

frmColor::~frmColor() { UnregisterHandle(hWnd); }

void frmColor::Show() { Visible = true; }

// The window lives on, and a left click on the tray icon brings it back through WindowProc and
// Show.
void frmColor::Hide() { Visible = false; }

void frmColor::Unload() {
  // A repeated call does nothing, so the icon and the window are given up once. The icon goes
  // first, while its window still exists; cancel is not looked at afterwards.
  if (Unloaded) return;
  std::int16_t cancel = 0;
  Form_Unload(cancel);
  Unloaded = true;
  Visible = false;
  platform_.UnloadWindow(hWnd);
}

// ---- Colour code -----------------------------------------------------------

void frmColor::SliderChange(Slider& slider, TextBox& valueBox) {
  // Writing the box runs its change handler, which sets the slider to the value it already has,
  // and SetValue stops the loop there. The order below matters, as later steps read what earlier
  // ones left: red at 144 with the others at 128 gives RR as 90, then #908080, then the colour
  // value that PaintColor uses.
  valueBox.SetText(DecimalText(slider.Value()));
  MakeColorCode();
  MakeColorValue();
  PaintColor();
  cmdCopy_Click();
}

void frmColor::R_HScroll_Change() { SliderChange(R_HScroll, TXTRed); }
void frmColor::G_HScroll_Change() { SliderChange(G_HScroll, TXTGreen); }
void frmColor::B_HScroll_Change() { SliderChange(B_HScroll, TXTBlue); }

void frmColor::TXTRed_Change() { R_HScroll.SetValue(ParseDecimal16(TXTRed.GetText())); }
void frmColor::TXTGreen_Change() { G_HScroll.SetValue(ParseDecimal16(TXTGreen.GetText())); }
void frmColor::TXTBlue_Change() { B_HScroll.SetValue(ParseDecimal16(TXTBlue.GetText())); }

void frmColor::MakeColorCode() {
  RR = HexByte(ParseDecimal16(TXTRed.GetText()));
  GG = HexByte(ParseDecimal16(TXTGreen.GetText()));
  BB = HexByte(ParseDecimal16(TXTBlue.GetText()));
  RRGGBB = u"#" + RR + GG + BB;
}

void frmColor::MakeColorValue() {
  ColorRGBSet = ComposeColorValue(ParseHex16(RR), ParseHex16(GG), ParseHex16(BB));
}

void frmColor::PaintColor() {
  BackColor = ColorRGBSet;
  Shape1.backColor = ColorRGBSet;
  Label1.backColor = ColorRGBSet;
  Label2.backColor = ColorRGBSet;
  Label3.backColor = ColorRGBSet;
  lbl_R.backColor = ColorRGBSet;
  lbl_G.backColor = ColorRGBSet;
  lbl_B.backColor = ColorRGBSet;
}

void frmColor::cmdCopy_Click() {
  Text mode = platform_.ReadSetting(kColorModeKey, kOptionDefault);
  Temp = mode;
  // For a mode that WrapColorCode has no form for, the buffer keeps its earlier text, and that
  // text is copied.
  if (std::optional<Text> wrapped = WrapColorCode(mode, RRGGBB)) TXTCopy.SetText(*wrapped);
  platform_.ClearClipboard();
  platform_.SetClipboardText(TXTCopy.GetText());
}

// ---- Start-up --------------------------------------------------------------

void frmColor::Form_Load() {
  if (platform_.PreviousInstanceRunning()) {
    Text savedCaption;
    OnErrorResumeNext([&] { savedCaption = Caption; });
    // This window gives up its title first, or the search by title could find it instead of the
    // running copy's.
    OnErrorResumeNext([&] { Caption = u"temp"; });
    OnErrorResumeNext([&] { platform_.ActivateWindowByTitle(savedCaption); });
    OnErrorResumeNext([&] { Unload(); });
    OnErrorResumeNext([&] { platform_.EndProgram(); });
    return;
  }

  OnErrorResumeNext([&] {
    Text commandLine = platform_.CommandLineText();
    if (commandLine.empty()) return;
    Temp = UpperAscii(RightChars(commandLine, 3));
    if (IsDocumentSuffix(std::get<Text>(Temp))) platform_.ShellOpen(hWnd, commandLine);
  });
  OnErrorResumeNext([&] { Show(); });
  OnErrorResumeNext([&] { Label2.caption = identity::kLegalCopyright; });
  // Set directly because the sliders already stand at 128 from Design: the three SetValue calls
  // below raise no change, so MakeColorCode does not run and the clipboard keeps what it held.
  OnErrorResumeNext([&] { RRGGBB = u"#808080"; });
  OnErrorResumeNext([&] { R_HScroll.SetValue(128); });
  OnErrorResumeNext([&] { G_HScroll.SetValue(128); });
  OnErrorResumeNext([&] { B_HScroll.SetValue(128); });

  // The tray: fill the record, add the icon, put WindowProc in front.
  OnErrorResumeNext([&] {
    TrayIconData.cbSize = sizeof(NotifyIconData);
    TrayIconData.hWnd = hWnd;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconData.uCallbackMessage = kTrayCallbackMessage;
    TrayIconData.hIcon = Icon;
    // The tip is 36 bytes in UTF-8: 12 for the Latin part and 8 characters of 3 bytes. At most 63
    // are copied, so the zeroed last byte ends the text.
    std::string tip = ToUtf8(kTrayTip);
    std::memset(TrayIconData.szTip, 0, sizeof TrayIconData.szTip);
    std::memcpy(TrayIconData.szTip, tip.data(),
                std::min(tip.size(), sizeof TrayIconData.szTip - 1));
  });
  OnErrorResumeNext([&] { platform_.Shell_NotifyIconA(NIM_ADD, TrayIconData); });
  OnErrorResumeNext([&] {
    Module1::PrevWndProc = platform_.SetWindowLongA(hWnd, GWL_WNDPROC, &Module1::WindowProc);
  });
}

// ---- Modes and menu commands -----------------------------------------------

void frmColor::mnuMode_Click() {
  // The caption is the state that decides the direction. Going back to colour mode also undoes the
  // height a preview gave the window.
  if (mnuMode.caption == u"ｲﾒｰｼﾞﾓｰﾄﾞ") {
    mnuMode.caption = u"ｶﾗｰｺｰﾄﾞﾓｰﾄﾞ";
    DropList.visible = true;
  } else {
    mnuMode.caption = u"ｲﾒｰｼﾞﾓｰﾄﾞ";
    DropList.visible = false;
    Height = 2300;
  }
}

void frmColor::cmdMode_Click() { mnuMode_Click(); }

void frmColor::EnterImageMode() {
  mnuMode.checked = false;
  mnuMode.caption = u"ｶﾗｰｺｰﾄﾞﾓｰﾄﾞ";
  DropList.visible = true;
  Height = 2300;
  DropList.Clear();
}

void frmColor::EnterColorMode() {
  mnuMode.checked = true;
  mnuMode.caption = u"ｲﾒｰｼﾞﾓｰﾄﾞ";
  DropList.visible = false;
  Height = 2300;
}

// Makes the four entries act as one choice, with number, 0 to 3, as the index. Choosing unchecked
// entry 2 leaves only it checked and stores 2; choosing it again clears it, checks entry 0 and
// stores 0. Entry 0 flips its own mark and stores 0 either way.
void frmColor::StoreOption(MenuItem* const (&group)[4], int number, const Text& key) {
  MenuItem& item = *group[number];
  if (number == 0) {
    item.checked = !item.checked;
    for (int i = 1; i < 4; ++i) group[i]->checked = false;
    Temp = std::int16_t{0};
  } else {
    bool earlier = item.checked;
    for (int i = 0; i < 4; ++i) {
      group[i]->checked = i == 0 ? earlier : i == number ? !earlier : false;
    }
    Temp = static_cast<std::int16_t>(earlier ? 0 : number);
  }
  platform_.WriteSetting(key, VariantText(Temp));
}

void frmColor::ColorOptionCommand(int number) {
  MenuItem* const group[4] = {&mnuColorHojyoNashi, &mnuCOLORcolor, &mnuBGCOLOR, &mnuFONTcolor};
  // Stored first, because cmdCopy_Click reads the option back and copies the current colour in the
  // new form.
  StoreOption(group, number, kColorModeKey);
  EnterColorMode();
  cmdCopy_Click();
}

void frmColor::ImageOptionCommand(int number) {
  MenuItem* const group[4] = {&mnuIMGdouitu, &mnuIMGdou, &mnuIMGup, &mnuIMGdown};
  StoreOption(group, number, kIMGModeKey);
  EnterImageMode();
}

void frmColor::mnuColorHojyoNashi_Click() { ColorOptionCommand(0); }
void frmColor::mnuCOLORcolor_Click() { ColorOptionCommand(1); }
void frmColor::mnuBGCOLOR_Click() { ColorOptionCommand(2); }
void frmColor::mnuFONTcolor_Click() { ColorOptionCommand(3); }
void frmColor::mnuIMGdouitu_Click() { ImageOptionCommand(0); }
void frmColor::mnuIMGdou_Click() { ImageOptionCommand(1); }
void frmColor::mnuIMGup_Click() { ImageOptionCommand(2); }
void frmColor::mnuIMGdown_Click() { ImageOptionCommand(3); }

void frmColor::PopupIfRightButton(std::int16_t Button) {
  if (Button != vbRightButton) return;
  const MenuItem* chosen = platform_.PopupMenu(mnuPopup);
  if (chosen && chosen->Click) chosen->Click();
}

void frmColor::Form_MouseDown(std::int16_t Button, std::int16_t, float, float) {
  PopupIfRightButton(Button);
}
void frmColor::Label1_MouseDown(std::int16_t Button, std::int16_t, float, float) {
  PopupIfRightButton(Button);
}
void frmColor::Label2_MouseDown(std::int16_t Button, std::int16_t, float, float) {
  PopupIfRightButton(Button);
}

void frmColor::mnuVer_Click() {
  Text text = u"ヴィンボぬり～ぃ　for Windows95 Version ";
  text += DecimalText(identity::kVersionMajor) + u"." + DecimalText(identity::kVersionMinor) +
          u"." + DecimalText(identity::kVersionRevision);
  platform_.ShowMessage(text, MB_ICONINFORMATION);
}

void frmColor::mnuWebVimboDownload_Click() { platform_.ShellOpen(hWnd, identity::kDownloadUrl); }

void frmColor::mnuMail_Click() {
  platform_.ShellOpen(
      hWnd, Text(u"mailto:") + identity::kSupportMail + u"?subject=「ぬり～ぃ」バグ報告.意見等");
}

// ---- Tray residency --------------------------------------------------------

void frmColor::Form_DblClick() { Hide(); }
void frmColor::Label1_DblClick() { Hide(); }
void frmColor::Label2_DblClick() { Hide(); }
void frmColor::Label3_DblClick() { Hide(); }

// Uses the same record that added the icon, since the shell knows an icon by its window and uID.
void frmColor::Form_Unload(std::int16_t&) { platform_.Shell_NotifyIconA(NIM_DELETE, TrayIconData); }

// ---- Drop list and preview -------------------------------------------------

std::optional<PictureSize> frmColor::LoadPictureInto(Image& image, const Text& path) {
  std::optional<PictureSize> picture = platform_.LoadPictureFile(path);
  if (path.empty()) {
    image.picture.clear();
    ++image.loads;
    return std::nullopt;
  }
  if (!picture) return std::nullopt;
  image.picture = path;
  ++image.loads;
  if (!image.stretch) {
    image.width = picture->width;
    image.height = picture->height;
  }
  return picture;
}

void frmColor::ShowPreview(const Text& path, PictureSize fitted) {
  // The fitted size is scaled by 10 into twips: a fitted height of 60 gives a window height of
  // 2052 + 600 + 500 = 3152 and a picture 600 high.
  Height = 2052.0f + 10.0f * fitted.height + 500.0f;
  // Emptied first, so that a failed load leaves no earlier picture in the new frame.
  Image2.picture.clear();
  Image2.width = 10.0f * fitted.width;
  Image2.height = 10.0f * fitted.height;
  LoadPictureInto(Image2, path);
}

void frmColor::DropList_OLEDragOver(const DataObject&, std::int32_t& Effect, std::int16_t,
                                    std::int16_t, float, float, std::int16_t) {
  Effect = Effect & vbDropEffectCopy;
}

std::vector<Text> PicturePathsOf(const DataObject& Data) {
  std::vector<Text> paths;
  if (!Data.GetFormat(vbCFFiles)) return paths;
  for (const Text& path : Data.Files) {
    if (IsPicturePath(path)) paths.push_back(path);
  }
  return paths;
}

std::vector<Text> SelectedPicturePaths(const ListBox& list, int index) {
  std::vector<Text> paths;
  if (index >= 0 && index < static_cast<int>(list.items.size()) &&
      IsPicturePath(list.items[static_cast<std::size_t>(index)])) {
    paths.push_back(list.items[static_cast<std::size_t>(index)]);
  }
  return paths;
}

void frmColor::DropList_OLEDragDrop(const DataObject& Data, std::int32_t&, std::int16_t,
                                    std::int16_t, float, float) {
  // Emptied before the loop, as an empty buffer marks the first line further down.
  TXTCopy.SetText(Text());
  Temp = Text();
  LoadPictureInto(Image2, Text());
  // Without a file list there is nothing to list, show or copy: the
  // clipboard and the window are left alone.
  if (!Data.GetFormat(vbCFFiles)) return;

  DropList.Clear();
  DropList.ReserveItems(Data.Files.size());
  const TextView separator(&kPathSeparator, 1);
  std::optional<PictureSize> firstFitted;
  for (std::size_t i = 0; i < Data.Files.size(); ++i) {
    const Text& path = Data.Files[i];
    const SuffixText suffix = PictureSuffixOf(path);
    AssignText(Temp, suffix.view());
    if (!IsPictureSuffix(suffix.view())) continue;
    // A file the loader cannot read counts as no picture at all.
    if (!LoadPictureInto(Image1, path)) continue;
    PictureSize fitted = FitOrKeep({Image1.width, Image1.height});
    // Only the first file of the drop can be previewed: with a text file first and a picture
    // second, the picture is listed and copied but not shown.
    if (i == 0) firstFitted = fitted;
    DropList.AddItem(path);
    const FileNameSpan search = FindFileName(path);
    AssignText(SearchString, path);
    if (!HoldsText(SearchChar, separator)) AssignText(SearchChar, separator);
    if (search.position != 0) MyPos = static_cast<std::int32_t>(search.position);
    const Text mode = platform_.ReadSetting(kIMGModeKey, kOptionDefault);
    AssignText(Temp, mode);
    TXTCopy.AppendWith([&](Text& copy) {
      const std::size_t lineStart = copy.size();
      AppendImageCopyLine(copy, mode, search.fileName, fitted);
      // Lines of one drop are much alike: room for one more per picture
      // file left, once, instead of moving the text as it grows.
      if (lineStart == 0) {
        // Counts from this file on, this one included. A first line of 52 characters with three
        // pictures reserves (52 + 8) * 3 = 180; files that later fail to load only leave room
        // unused.
        const auto pictures = std::count_if(Data.Files.begin() + static_cast<std::ptrdiff_t>(i),
                                            Data.Files.end(), IsPicturePath);
        copy.reserve((copy.size() + 8) * static_cast<std::size_t>(pictures));
      }
      AssignText(Temp, TextView(copy).substr(lineStart + 2));
    });
  }
  if (firstFitted) ShowPreview(Data.Files[0], *firstFitted);
  platform_.ActivateWindowByTitle(Caption);
  // Runs even if no file was a readable picture, so such a drop still clears the clipboard.
  platform_.ClearClipboard();
  platform_.SetClipboardText(TXTCopy.GetText());
}

void frmColor::DropList_Click() {
  if (DropList.listIndex < 0 || DropList.listIndex >= static_cast<int>(DropList.items.size()))
    return;
  Text path = DropList.items[static_cast<std::size_t>(DropList.listIndex)];
  if (!IsPicturePath(path)) return;
  // Image1 still has the size of the picture loaded last, so the chosen one is loaded again to
  // measure it. The copy text and the clipboard are not touched.
  if (!LoadPictureInto(Image1, path)) return;
  ShowPreview(path, FitOrKeep({Image1.width, Image1.height}));
}

}  // namespace vimbo
