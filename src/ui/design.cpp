// The window's design: every control's place, size, colours, font, texts
// and initial state, and the pop-up menu tree with its check marks.
#include "core/options.h"
#include "ui/frmColor.h"

namespace vimbo {
namespace {

// The start colour of the sliders below, 128 each. Nothing repaints the form until a slider
// changes, so this grey has to match them by itself.
constexpr ColorValue kGrey = ComposeColorValue(128, 128, 128);

Font MsGothicBoldItalic(float points) { return Font{u"ＭＳ ゴシック", points, true, true}; }

// Sets only the name and rectangle; visible and enabled keep their default of true, so a control
// that starts hidden or locked is changed after its Place call.
void Place(Control& c, const char* name, Rect rect) {
  c.name = name;
  c.rect = rect;
}

void Item(MenuItem& item, const char* name, const Text& caption, bool checked = false) {
  item.name = name;
  item.caption = caption;
  item.checked = checked;
}

}  // namespace

// Runs first in the constructor, before the window exists. Starting values go in through InitValue
// and InitText, which raise no change, and the handlers are attached at the end, so no colour code
// is built and the clipboard is not touched here.
void frmColor::Design() {
  // A second copy of the program looks for the running one by this title, and a drop brings the
  // window forward by it.
  Caption = u"Vimbo Color for Windows95";
  BackColor = kGrey;
  // In twips, 1440 to the inch: at 96 dpi that is 15 to a pixel, so the client area is 168 by 136
  // pixels.
  ScaleWidth = 2520;
  ScaleHeight = 2040;

  Place(cmdMode, "cmdMode", {2208, 1536, 300, 300});
  cmdMode.caption = u"＋";
  cmdMode.font = MsGothicBoldItalic(7.8f);

  // The list's 1104 twips span the three colour rows, whose letter labels end at 720 + 372 = 1092.
  // The modes show or hide this list and leave the rows' own visibility alone.
  Place(DropList, "DropList", {120, 0, 2292, 1104});
  DropList.toolTip = u"ｴｸｽﾌﾟﾛｰﾗなどからここに画像ﾌｧｲﾙをﾄﾞﾗｯｸﾞして下さい。";
  DropList.visible = false;

  Place(cmdCopy, "cmdCopy", {1920, 2160, 612, 252});
  cmdCopy.caption = u"コピー";
  cmdCopy.visible = false;

  struct ValueBox {
    TextBox& box;
    const char* name;
    int top;
    Align align;
  };
  for (ValueBox v : {ValueBox{TXTGreen, "TXTGreen", 360, Align::Left},
                     ValueBox{TXTBlue, "TXTBlue", 720, Align::Left},
                     ValueBox{TXTRed, "TXTRed", 0, Align::Center}}) {
    Place(v.box, v.name, {2040, v.top, 372, 264});
    v.box.align = v.align;
    v.box.enabled = false;
    v.box.InitText(u"128");
  }

  struct Row {
    Slider& slider;
    const char* name;
    int top;
  };
  for (Row r : {Row{G_HScroll, "G_HScroll", 360}, Row{B_HScroll, "B_HScroll", 720},
                Row{R_HScroll, "R_HScroll", 0}}) {
    Place(r.slider, r.name, {360, r.top, 1692, 252});
    r.slider.InitValue(128);
  }

  // Works as a buffer: cmdCopy_Click and the drop handler build the clipboard text in it. The text
  // set here stands until one of them writes.
  Place(TXTCopy, "TXTCopy", {1920, 2040, 612, 264});
  TXTCopy.multiLine = true;
  TXTCopy.visible = false;
  TXTCopy.enabled = false;
  TXTCopy.InitText(kFreshCopyBuffer);

  Place(Label3, "Label3", {120, 1560, 1212, 252});
  Label3.caption = u"ヴィンボ/Vimbo";
  Label3.backColor = kGrey;
  Label3.foreColor = kButtonTextColor;
  Label3.font = MsGothicBoldItalic(10.2f);

  // Below the client area at start: it comes into view when a preview
  // makes the window taller.
  Place(Image2, "Image2", {240, 2160, 1092, 612});
  // Stretched, so a load leaves its size alone and ShowPreview sets it. Place fills only rect; the
  // float width and height are separate fields and are given on their own.
  Image2.stretch = true;
  Image2.width = 1092;
  Image2.height = 612;

  Place(Label2, "Label2", {0, 1824, 2604, 204});
  Label2.backColor = kGrey;
  Label2.foreColor = ComposeColorValue(255, 255, 0);
  Label2.align = Align::Center;
  Label2.font = Font{u"ＭＳ Ｐゴシック", 6.0f, false, false};

  // Serves to measure: it does not stretch, so LoadPictureInto gives it each loaded picture's own
  // size, which the drop handler and DropList_Click read back.
  Place(Image1, "Image1", {1800, 2040, 612, 372});
  Image1.visible = false;
  Image1.width = 612;
  Image1.height = 372;

  struct Letter {
    Label& label;
    const char* name;
    int top;
    const char16_t* caption;
    ColorValue fore;
  };
  for (Letter l : {Letter{lbl_G, "lbl_G", 360, u"G", ComposeColorValue(0, 255, 0)},
                   Letter{lbl_B, "lbl_B", 720, u"B", ComposeColorValue(0, 0, 255)},
                   Letter{lbl_R, "lbl_R", 0, u"R", ComposeColorValue(255, 0, 0)}}) {
    Place(l.label, l.name, {120, l.top, 252, 372});
    l.label.caption = l.caption;
    l.label.backColor = kGrey;
    l.label.foreColor = l.fore;
    l.label.font = Font{u"ＭＳ Ｐゴシック", 13.8f, true, false};
  }

  Place(Label1, "Label1", {1320, 1560, 1212, 252});
  Label1.caption = u"ぬり～ぃ＋";
  Label1.backColor = kGrey;
  Label1.foreColor = ComposeColorValue(255, 255, 255);
  Label1.font = MsGothicBoldItalic(10.2f);

  Place(Shape1, "Shape1", {0, 0, 2532, 2052});
  Shape1.backColor = kGrey;

  // The pop-up menu: a hidden top-level menu whose items appear only when
  // it pops up.
  Item(mnuPopup, "mnuPopup", u"ポップアップ");
  mnuPopup.visible = false;
  // The caption names the mode a click switches to, and mnuMode_Click compares it with the same
  // literal to learn the current mode; change both together.
  Item(mnuMode, "mnuMode", u"ｲﾒｰｼﾞﾓｰﾄﾞ", true);
  Item(mnuOption, "mnuOption", u"オプション(&O)");
  Item(mnuColorHojyo, "mnuColorHojyo", u"ｶﾗｰｺｰﾄﾞ補助文字");
  // Checked as entry 0 of its group, the one StoreOption falls back to when a checked entry is
  // chosen again; mnuIMGdouitu is its counterpart below.
  Item(mnuColorHojyoNashi, "mnuColorHojyoNashi", u"\"RGB値\"", true);
  Item(mnuCOLORcolor, "mnuCOLORcolor", u"color=\"RGB値\"");
  Item(mnuBGCOLOR, "mnuBGCOLOR", u"bgcolor=\"RGB値\"");
  Item(mnuFONTcolor, "mnuFONTcolor", u"<FONT color=\"RGB値\">");
  Item(mnuIMGhojyo, "mnuIMGhojyo", u"ｲﾒｰｼﾞ補助文字");
  Item(mnuIMGdouitu, "mnuIMGdouitu", u"同一ﾃﾞｨﾚｸﾄﾘ", true);
  Item(mnuIMGdou, "mnuIMGdou", u"同階層ﾃﾞｨﾚｸﾄﾘ");
  Item(mnuIMGup, "mnuIMGup", u"上層ﾃﾞｨﾚｸﾄﾘ");
  Item(mnuIMGdown, "mnuIMGdown", u"下層ﾃﾞｨﾚｸﾄﾘ");
  Item(MenuSeparator2, "MenuSeparator2", u"-");
  Item(mnuVimbo, "mnuVimbo", u"ヴィンボぬり～ぃの紹介");
  Item(mnuUsed, "mnuUsed", u"ﾃﾞｰﾀ作成(&I)");
  Item(mnuCOLOR, "mnuCOLOR", u"ｶﾗｰｺｰﾄﾞ");
  Item(mnuColor1, "mnuColor1", u"RGBのｽﾗｲﾄﾞﾊﾞｰを動かします。");
  Item(mnuUserIMG, "mnuUserIMG", u"ｲﾒｰｼﾞ");
  Item(mnuIMG1, "mnuIMG1", u"ｴｸｽﾌﾟﾛｰﾗから画像ﾌｧｲﾙをﾄﾞﾗｯｸします。");
  Item(mnuMouse, "mnuMouse", u"ﾏｳｽ操作");
  Item(mnuMouseD, "mnuMouseD", u"ﾌｫｰﾑ上でﾀﾞﾌﾞﾙｸﾘｯｸでﾀｽｸﾊﾞｰに入れます。");
  Item(mnuMouse2, "mnuMouse2", u"ﾀｽｸｱｲｺﾝを左ｸﾘｯｸするとﾌｫｰﾑを表示します。");
  Item(mnuMouse3, "mnuMouse3", u"ﾀｽｸｱｲｺﾝを右ｸﾘｯｸすると終了準備します。");
  Item(mnuKaihatu, "mnuKaihatu", u"開発ツール");
  Item(mnuKaihatu1, "mnuKaihatu1", u"C++20 / Qt 6 / Win32");
  Item(mnuKenri, "mnuKenri", u"著作権");
  Item(mnuKenri1, "mnuKenri1", u"作者: Vimbo");
  Item(mnuSite, "mnuSite", u"サポートサイト(&S)");
  Item(mnuWebVimboDownload, "mnuWebVimboDownload", u"Vimboﾀﾞｳﾝﾛｰﾄﾞｻｲﾄ");
  Item(mnuMail, "mnuMail", u"バグ報告、要望、意見");
  Item(mnuVer, "mnuVer", u"バージョン情報(&A)");

  mnuPopup.items = {&mnuMode, &mnuOption, &MenuSeparator2, &mnuVimbo, &mnuSite};
  mnuOption.items = {&mnuColorHojyo, &mnuIMGhojyo};
  // The order here agrees with the option numbers, 0 to 3, that ColorOptionCommand is called with;
  // the image group below agrees with ImageOptionCommand.
  mnuColorHojyo.items = {&mnuColorHojyoNashi, &mnuCOLORcolor, &mnuBGCOLOR, &mnuFONTcolor};
  mnuIMGhojyo.items = {&mnuIMGdouitu, &mnuIMGdou, &mnuIMGup, &mnuIMGdown};
  mnuVimbo.items = {&mnuUsed, &mnuMouse, &mnuKaihatu, &mnuKenri};
  mnuUsed.items = {&mnuCOLOR, &mnuUserIMG};
  mnuCOLOR.items = {&mnuColor1};
  mnuUserIMG.items = {&mnuIMG1};
  mnuMouse.items = {&mnuMouseD, &mnuMouse2, &mnuMouse3};
  mnuKaihatu.items = {&mnuKaihatu1};
  mnuKenri.items = {&mnuKenri1};
  mnuSite.items = {&mnuWebVimboDownload, &mnuMail, &mnuVer};

  // Events and the handlers they run.
  R_HScroll.Change = [this] { R_HScroll_Change(); };
  // The handlers capture this and the menu tree above points at members, so the form must stay at
  // one address. Entries that only inform get no handler, and PopupIfRightButton ignores them.
  G_HScroll.Change = [this] { G_HScroll_Change(); };
  B_HScroll.Change = [this] { B_HScroll_Change(); };
  TXTRed.Change = [this] { TXTRed_Change(); };
  TXTGreen.Change = [this] { TXTGreen_Change(); };
  TXTBlue.Change = [this] { TXTBlue_Change(); };
  mnuMode.Click = [this] { mnuMode_Click(); };
  mnuColorHojyoNashi.Click = [this] { mnuColorHojyoNashi_Click(); };
  mnuCOLORcolor.Click = [this] { mnuCOLORcolor_Click(); };
  mnuBGCOLOR.Click = [this] { mnuBGCOLOR_Click(); };
  mnuFONTcolor.Click = [this] { mnuFONTcolor_Click(); };
  mnuIMGdouitu.Click = [this] { mnuIMGdouitu_Click(); };
  mnuIMGdou.Click = [this] { mnuIMGdou_Click(); };
  mnuIMGup.Click = [this] { mnuIMGup_Click(); };
  mnuIMGdown.Click = [this] { mnuIMGdown_Click(); };
  mnuWebVimboDownload.Click = [this] { mnuWebVimboDownload_Click(); };
  mnuMail.Click = [this] { mnuMail_Click(); };
  mnuVer.Click = [this] { mnuVer_Click(); };
}

}  // namespace vimbo
