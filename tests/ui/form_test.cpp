// Start-up, the colour chain, the copy step, modes and menu commands.
#include <tuple>

#include "form_fixture.h"
#include "ui/identity.h"

namespace vimbo {
namespace {

using memory::MemoryPlatform;
using Kind = MemoryPlatform::ClipboardEvent::Kind;

// The store holds other forms than the design's, to show that start-up neither takes its check
// marks from there nor writes to it. The grey code is present although the colour chain has not
// run: RR is still empty and ColorRGBSet still 0.
TEST_F(FormTest, StartShowsGreyWindowWithoutTouchingClipboard) {
  platform.settings[u"ColorMode"] = u"3";
  platform.settings[u"IMGMode"] = u"2";
  Load();

  EXPECT_TRUE(form.Visible);
  EXPECT_FALSE(platform.programEnded);
  EXPECT_EQ(form.Label2.caption, identity::kLegalCopyright);
  EXPECT_EQ(form.RRGGBB, u"#808080");
  EXPECT_EQ(form.RR, u"");
  EXPECT_EQ(form.ColorRGBSet, 0);
  EXPECT_EQ(form.R_HScroll.Value(), 128);
  EXPECT_EQ(form.TXTRed.GetText(), u"128");
  EXPECT_EQ(form.BackColor, ComposeColorValue(128, 128, 128));
  EXPECT_TRUE(platform.clipboardLog.empty());
  EXPECT_EQ(platform.clipboard, u"(held before)");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(form.Temp));
  EXPECT_TRUE(platform.shellCalls.empty());
  EXPECT_TRUE(platform.settingWrites.empty());
  // The design check marks, whatever the store holds.
  EXPECT_TRUE(form.mnuMode.checked);
  EXPECT_TRUE(form.mnuColorHojyoNashi.checked);
  EXPECT_TRUE(form.mnuIMGdouitu.checked);
  EXPECT_FALSE(form.mnuFONTcolor.checked || form.mnuIMGup.checked);
  // Hidden controls stay hidden.
  EXPECT_FALSE(form.DropList.visible || form.cmdCopy.visible || form.TXTCopy.visible ||
               form.Image1.visible);
  // The design text of the copy buffer, which is copied as it stands when the first copy meets an
  // unknown stored form.
  EXPECT_EQ(form.TXTCopy.GetText(), u"Text1\r\n");
}

// The command line names a document that a first copy would hand to the shell, so the empty
// shellCalls shows that a second copy does not get that far. Its own caption becomes temp, so it
// no longer matches the title used to find the first copy's window.
TEST_F(FormTest, SecondCopyActivatesTheFirstAndEndsWithoutTrace) {
  platform.previousInstance = true;
  platform.commandLine = u"/home/u/index.html";
  platform.otherWindowTitles = {u"Vimbo Color for Windows95"};
  Load();

  EXPECT_EQ(platform.activations, std::vector<Text>{u"Vimbo Color for Windows95"});
  EXPECT_EQ(form.Caption, u"temp");
  EXPECT_TRUE(platform.programEnded);
  EXPECT_TRUE(form.Unloaded);
  EXPECT_FALSE(form.Visible);
  EXPECT_TRUE(platform.shellCalls.empty());
  EXPECT_TRUE(platform.clipboardLog.empty());
  EXPECT_FALSE(platform.trayIconPresent);
  // The unload handler's removal passes the record that was never filled.
  ASSERT_EQ(platform.notifyCalls.size(), 1u);
  EXPECT_EQ(platform.notifyCalls[0].message, NIM_DELETE);
  EXPECT_EQ(platform.notifyCalls[0].data.cbSize, 0u);
  EXPECT_EQ(platform.notifyCalls[0].data.hWnd, 0u);
}

// No window titles are set, so there is nothing to activate; the program must still end rather
// than go on as a second window.
TEST_F(FormTest, SecondCopyEndsEvenWhenNoWindowIsFound) {
  platform.previousInstance = true;
  Load();
  EXPECT_TRUE(platform.programEnded);
  EXPECT_FALSE(form.Visible);
}

// The parameters are the command line and whether it must be handed to the shell.
class CommandLineTest : public FormTest,
                        public ::testing::WithParamInterface<std::tuple<const char16_t*, bool>> {};

TEST_P(CommandLineTest, DocumentsAreHandedToTheShellUnchanged) {
  auto [commandLine, handed] = GetParam();
  platform.commandLine = commandLine;
  Load();
  if (handed) {
    ASSERT_EQ(platform.shellCalls.size(), 1u);
    EXPECT_EQ(platform.shellCalls[0].target, commandLine);
    EXPECT_EQ(platform.shellCalls[0].owner, MemoryPlatform::kWindowHandle);
  } else {
    EXPECT_TRUE(platform.shellCalls.empty());
  }
  EXPECT_TRUE(form.Visible);
  // Temp is left with the last three characters in upper case: index.html leaves TML, and a
  // shorter text is taken whole, so t leaves T.
  EXPECT_EQ(VariantText(form.Temp), UpperAscii(RightChars(commandLine, 3)));
}

// Case does not matter, but the text must end with the suffix: a closing quote or a trailing space
// after .txt is enough to keep the document from the shell. The jpg and jpeg suffixes are handed
// over, gif and bmp are not.
INSTANTIATE_TEST_SUITE_P(
    Suffixes, CommandLineTest,
    ::testing::Values(
        std::make_tuple(u"C:\\WEB\\INDEX.HTM", true), std::make_tuple(u"c:\\web\\index.html", true),
        std::make_tuple(u"c:\\notes.txt", true), std::make_tuple(u"c:\\pic.jpg", true),
        std::make_tuple(u"c:\\pic.jpeg", true), std::make_tuple(u"a b.Htm", true),
        std::make_tuple(u"/home/u/ページ.html", true), std::make_tuple(u"c:\\pic.gif", false),
        std::make_tuple(u"c:\\pic.bmp", false), std::make_tuple(u"\"c:\\a.txt\"", false),
        std::make_tuple(u"c:\\a.txt ", false), std::make_tuple(u"ab", false),
        std::make_tuple(u"t", false)));

// The code puts red first, while the value keeps red in its lowest byte: 10, 128, 128 is #0A8080
// and 10 + 128 * 256 + 128 * 65536 = 8421386.
struct ColorCase {
  std::int16_t r, g, b;
  const char16_t* code;
  std::int32_t value;
};

class ColorChainTest : public FormTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorChainTest, CommitGivesCodeValuePaintAndCopy) {
  const ColorCase& c = GetParam();
  Load();
  form.R_HScroll.SetValue(c.r);
  form.G_HScroll.SetValue(c.g);
  form.B_HScroll.SetValue(c.b);
  // Each committed change ends the invariant: the last one decides.
  form.R_HScroll.SetValue(static_cast<std::int16_t>(c.r == 0 ? 1 : 0));
  // Sliders start at 128 and setting the same value runs nothing, so red is moved away and back;
  // without that the 128, 128, 128 case would not commit at all.
  form.R_HScroll.SetValue(c.r);

  EXPECT_EQ(form.TXTRed.GetText(), DecimalText(c.r));
  EXPECT_EQ(form.TXTGreen.GetText(), DecimalText(c.g));
  EXPECT_EQ(form.TXTBlue.GetText(), DecimalText(c.b));
  EXPECT_EQ(form.RRGGBB, c.code);
  // The three parts joined are the code without its number sign.
  EXPECT_EQ(form.RR + form.GG + form.BB, Text(c.code).substr(1));
  EXPECT_EQ(form.ColorRGBSet, c.value);
  for (ColorValue surface :
       {form.BackColor, form.Shape1.backColor, form.Label1.backColor, form.Label2.backColor,
        form.Label3.backColor, form.lbl_R.backColor, form.lbl_G.backColor, form.lbl_B.backColor}) {
    EXPECT_EQ(surface, c.value);
  }
  EXPECT_EQ(platform.clipboard, u"\"" + Text(c.code) + u"\"");
}

// The last row tests the padding: 9 must become 09 and 15 must become 0F, or the code would be too
// short.
INSTANTIATE_TEST_SUITE_P(Table, ColorChainTest,
                         ::testing::Values(ColorCase{128, 128, 128, u"#808080", 8421504},
                                           ColorCase{10, 128, 128, u"#0A8080", 8421386},
                                           ColorCase{0, 0, 0, u"#000000", 0},
                                           ColorCase{255, 255, 255, u"#FFFFFF", 16777215},
                                           ColorCase{255, 0, 0, u"#FF0000", 255},
                                           ColorCase{0, 255, 0, u"#00FF00", 65280},
                                           ColorCase{0, 0, 255, u"#0000FF", 16711680},
                                           ColorCase{9, 16, 15, u"#09100F", 987145}));

// Green and blue have not moved since start-up, yet one change of red must form their digits too,
// or the code would lack them.
TEST_F(FormTest, OneCommitRunsTheChainOnceAndFormsAllThreeComponents) {
  Load();
  form.R_HScroll.SetValue(10);
  EXPECT_EQ(form.GG, u"80");
  EXPECT_EQ(form.BB, u"80");
  EXPECT_EQ(ClipboardKinds(), (std::vector<Kind>{Kind::Clear, Kind::Set}));
  EXPECT_EQ(platform.clipboard, u"\"#0A8080\"");
  // Two quotes, the number sign and six digits, with no line break.
  EXPECT_EQ(platform.clipboard->size(), 9u);
  // The picture another program left there is gone: only the text is.
  EXPECT_EQ(platform.clipboardFormats, std::vector<std::string>{"text"});

  // A value set from code to the value the slider holds runs nothing.
  form.R_HScroll.SetValue(10);
  form.G_HScroll.SetValue(128);
  EXPECT_EQ(platform.clipboardLog.size(), 2u);
}

// The order of the cases matters, since an unknown text keeps what the case before it left: 4
// follows 3 and shows the font tag, 01 follows 2 and shows bgcolor. With nothing stored the form
// is 0.
TEST_F(FormTest, CopyStepWrapsByTheStoredFormReadAtEveryCopy) {
  Load();
  struct Case {
    std::optional<Text> stored;
    Text expected;
  };
  // A text that is not exactly one of the four keeps the buffer's last text.
  const Case cases[] = {
      {std::nullopt, u"\"#FFFFFF\""},
      {u"3", u"<font color=\"#FFFFFF\">"},
      {u"4", u"<font color=\"#FFFFFF\">"},
      {u"1", u"color=\"#FFFFFF\""},
      {u"", u"color=\"#FFFFFF\""},
      {u"2", u"bgcolor=\"#FFFFFF\""},
      {u"01", u"bgcolor=\"#FFFFFF\""},
      {u"1 ", u"bgcolor=\"#FFFFFF\""},
      {u"0", u"\"#FFFFFF\""},
  };
  form.R_HScroll.SetValue(255);
  form.G_HScroll.SetValue(255);
  for (const Case& c : cases) {
    if (c.stored)
      platform.settings[u"ColorMode"] = *c.stored;
    else
      platform.settings.erase(u"ColorMode");
    platform.clipboardLog.clear();
    // Blue steps to 254 and back so that each case commits again; that makes two copies, hence the
    // two pairs of events checked below.
    form.B_HScroll.SetValue(254);
    form.B_HScroll.SetValue(255);
    EXPECT_EQ(form.TXTCopy.GetText(), c.expected) << ToUtf8(c.stored.value_or(u"(none)"));
    EXPECT_EQ(platform.clipboard, c.expected);
    EXPECT_EQ(VariantText(form.Temp), c.stored.value_or(u"0"));
    EXPECT_EQ(ClipboardKinds(),
              (std::vector<Kind>{Kind::Clear, Kind::Set, Kind::Clear, Kind::Set}));
  }
}

// No known form has been copied yet, so the buffer still holds its design text, and that is what
// reaches the clipboard, line break included.
TEST_F(FormTest, UnknownStoredFormCopiesTheFirstBufferText) {
  platform.settings[u"ColorMode"] = u"4";
  Load();
  form.G_HScroll.SetValue(1);
  EXPECT_EQ(platform.clipboard, u"Text1\r\n");
}

// The caption names the mode the command leads to, so it changes with each click. Going to image
// mode keeps the height, here the 0 it had before; going back sets 2300. Neither way copies
// anything.
TEST_F(FormTest, ModeButtonSwitchesByTheMenuCaption) {
  Load();
  form.cmdMode_Click();
  EXPECT_TRUE(form.DropList.visible);
  EXPECT_EQ(form.mnuMode.caption, u"ｶﾗｰｺｰﾄﾞﾓｰﾄﾞ");
  EXPECT_EQ(form.Height, 0.0f);  // the height is kept
  form.DropList.AddItem(u"/p/a.gif");

  form.cmdMode_Click();
  EXPECT_FALSE(form.DropList.visible);
  EXPECT_EQ(form.mnuMode.caption, u"ｲﾒｰｼﾞﾓｰﾄﾞ");
  EXPECT_EQ(form.Height, 2300.0f);
  EXPECT_TRUE(form.mnuMode.checked);
  EXPECT_TRUE(platform.clipboardLog.empty());

  // Back in image mode the list has kept its items.
  Choose("mnuMode");
  EXPECT_TRUE(form.DropList.visible);
  EXPECT_EQ(form.DropList.items, std::vector<Text>{u"/p/a.gif"});
}

// A colour option does several things at once: it stores its number, leaves the others unchecked,
// returns from image mode with the list kept, and copies the colour in the new form without a
// slider moving.
TEST_F(FormTest, ColourOptionsStoreCheckAndCopy) {
  Load();
  form.cmdMode_Click();  // in image mode
  form.DropList.AddItem(u"/p/a.gif");

  Choose("mnuBGCOLOR");
  EXPECT_EQ(platform.settings[u"ColorMode"], u"2");
  EXPECT_TRUE(form.mnuBGCOLOR.checked);
  EXPECT_FALSE(form.mnuColorHojyoNashi.checked || form.mnuCOLORcolor.checked ||
               form.mnuFONTcolor.checked);
  EXPECT_FALSE(form.DropList.visible);
  EXPECT_EQ(form.DropList.items.size(), 1u);
  EXPECT_EQ(form.mnuMode.caption, u"ｲﾒｰｼﾞﾓｰﾄﾞ");
  EXPECT_TRUE(form.mnuMode.checked);
  EXPECT_EQ(form.Height, 2300.0f);
  EXPECT_EQ(platform.clipboard, u"bgcolor=\"#808080\"");
  EXPECT_EQ(VariantText(form.Temp), u"2");  // as read back by the copy step

  Choose("mnuBGCOLOR");  // the checked item again falls back to the plain one
  EXPECT_EQ(platform.settings[u"ColorMode"], u"0");
  EXPECT_TRUE(form.mnuColorHojyoNashi.checked);
  EXPECT_FALSE(form.mnuBGCOLOR.checked);
  EXPECT_EQ(platform.clipboard, u"\"#808080\"");

  Choose("mnuFONTcolor");
  EXPECT_EQ(platform.clipboard, u"<font color=\"#808080\">");
  Choose("mnuCOLORcolor");
  EXPECT_TRUE(form.mnuCOLORcolor.checked);
  EXPECT_FALSE(form.mnuFONTcolor.checked || form.mnuColorHojyoNashi.checked);
  EXPECT_EQ(platform.clipboard, u"color=\"#808080\"");

  // The checked plain item toggles off, leaving none checked; "0" is stored.
  Choose("mnuColorHojyoNashi");
  Choose("mnuColorHojyoNashi");
  EXPECT_FALSE(form.mnuColorHojyoNashi.checked || form.mnuCOLORcolor.checked ||
               form.mnuBGCOLOR.checked || form.mnuFONTcolor.checked);
  EXPECT_EQ(platform.settings[u"ColorMode"], u"0");
  EXPECT_EQ(platform.clipboard, u"\"#808080\"");
}

// Unlike a colour option, an image option empties the list, clears the mode item's check mark and
// copies nothing. The height is set to 4052 first so that the return to 2300 shows.
TEST_F(FormTest, ImageOptionsStoreEnterImageModeAndEmptyTheList) {
  Load();
  form.cmdMode_Click();
  form.DropList.AddItem(u"/p/a.gif");
  form.Height = 4052;

  Choose("mnuIMGup");
  EXPECT_EQ(platform.settings[u"IMGMode"], u"2");
  EXPECT_TRUE(form.mnuIMGup.checked);
  EXPECT_FALSE(form.mnuIMGdouitu.checked);
  EXPECT_TRUE(form.DropList.visible);
  EXPECT_TRUE(form.DropList.items.empty());
  EXPECT_FALSE(form.mnuMode.checked);
  EXPECT_EQ(form.mnuMode.caption, u"ｶﾗｰｺｰﾄﾞﾓｰﾄﾞ");
  EXPECT_EQ(form.Height, 2300.0f);
  EXPECT_TRUE(platform.clipboardLog.empty());

  Choose("mnuIMGdown");
  EXPECT_EQ(platform.settings[u"IMGMode"], u"3");
  EXPECT_TRUE(form.mnuIMGdown.checked);
  EXPECT_FALSE(form.mnuIMGup.checked || form.mnuIMGdouitu.checked);

  // The mode command after an image option leaves the check mark cleared.
  form.cmdMode_Click();
  EXPECT_FALSE(form.DropList.visible);
  EXPECT_FALSE(form.mnuMode.checked);

  // The first choice checks the item and the second clears it, leaving no image form checked; "0"
  // is stored and image mode stays on.
  Choose("mnuIMGdouitu");
  Choose("mnuIMGdouitu");
  EXPECT_FALSE(form.mnuIMGdouitu.checked || form.mnuIMGdou.checked || form.mnuIMGup.checked ||
               form.mnuIMGdown.checked);
  EXPECT_EQ(platform.settings[u"IMGMode"], u"0");
  EXPECT_TRUE(form.DropList.visible);
}

// Left and middle presses must leave the menu shut on each surface. The shift state of 1 in one
// right press shows that it does not hold the menu back.
TEST_F(FormTest, PopupOpensOnRightPressOnItsThreeSurfacesOnly) {
  Load();
  for (std::int16_t button : {vbLeftButton, vbMiddleButton}) {
    form.Form_MouseDown(button, 0, 10, 10);
    form.Label1_MouseDown(button, 0, 10, 10);
    form.Label2_MouseDown(button, 0, 10, 10);
  }
  EXPECT_TRUE(platform.menusShown.empty());
  form.Form_MouseDown(vbRightButton, 0, 10, 10);
  form.Label1_MouseDown(vbRightButton, 1, 10, 10);
  form.Label2_MouseDown(vbRightButton, 0, 10, 10);
  EXPECT_EQ(platform.menusShown, (std::vector<std::string>{"mnuPopup", "mnuPopup", "mnuPopup"}));

  // Information lines and closing the menu run nothing.
  platform.menuChoices = {"mnuColor1", "mnuKenri1", ""};
  // Each press takes the next of the three choices; the empty one stands for a menu closed without
  // a choice.
  for (int i = 0; i < 3; ++i) form.Label1_MouseDown(vbRightButton, 0, 10, 10);
  EXPECT_TRUE(platform.clipboardLog.empty());
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(platform.shellCalls.empty());
  EXPECT_EQ(form.mnuMode.caption, u"ｲﾒｰｼﾞﾓｰﾄﾞ");
}

// The version item shows a message and opens nothing; the other two hand an address to the shell,
// in the order chosen.
TEST_F(FormTest, SupportCommands) {
  Load();
  Choose("mnuVer");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, u"ヴィンボぬり～ぃ　for Windows95 Version " VIMBO_VERSION);
  EXPECT_EQ(platform.messages[0].style, 64);

  Choose("mnuWebVimboDownload");
  Choose("mnuMail");
  ASSERT_EQ(platform.shellCalls.size(), 2u);
  EXPECT_EQ(platform.shellCalls[0].target, identity::kDownloadUrl);
  // The subject is put into the address as plain text, without percent escapes.
  EXPECT_EQ(platform.shellCalls[1].target,
            Text(u"mailto:") + identity::kSupportMail + u"?subject=「ぬり～ぃ」バグ報告.意見等");
  EXPECT_EQ(platform.shellCalls[1].owner, MemoryPlatform::kWindowHandle);
}

// Items are looked up by position, so inserting or moving one in the menu shifts what these lines
// check.
TEST_F(FormTest, MenuTreeHasItsDesignCaptions) {
  ASSERT_EQ(form.mnuPopup.items.size(), 5u);
  EXPECT_TRUE(form.mnuPopup.items[2]->IsSeparator());
  EXPECT_FALSE(form.mnuPopup.visible);
  EXPECT_EQ(form.mnuColorHojyo.items[3]->caption, u"<FONT color=\"RGB値\">");
  EXPECT_EQ(form.mnuSite.items[2]->caption, u"バージョン情報(&A)");
  EXPECT_EQ(form.mnuIMGhojyo.items[1]->caption, u"同階層ﾃﾞｨﾚｸﾄﾘ");
}

}  // namespace
}  // namespace vimbo
