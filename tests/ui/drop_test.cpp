// The drop list: drops, the preview, the window's height and selections.
#include "form_fixture.h"
#include "ui/measured_events.h"

namespace vimbo {
namespace {

using memory::MemoryPlatform;
using Kind = MemoryPlatform::ClipboardEvent::Kind;

// A full path in the platform's own form.
Text W(const char16_t* name) {
  Text path;
  path += kPathSeparator;
  path += u"w";
  path += kPathSeparator;
  return path + name;
}

// Starts each test in image mode with no IMGMode stored and four measurable pictures; a path
// missing from platform.pictures stands for an unreadable file. Form and clipboard text carry over
// between the drops of one test.
class DropTest : public FormTest {
 protected:
  DropTest() {
    Load();
    // The item starts checked, so this unchecks it, but it still stores "0", enters image mode and
    // sets the height to 2300.
    Choose("mnuIMGdouitu");  // image mode ("0" stored)
    platform.settings.erase(u"IMGMode");
    picture(W(u"a.gif"), 640, 480);
    picture(W(u"b.jpg"), 48, 640);
    picture(W(u"tall.jpg"), 480, 640);
    picture(W(u"tiny.bmp"), 10, 12);
  }

  // Sizes are kept in twips, 15 to a pixel: 640 by 480 pixels become 9600 by 7200.
  void picture(const Text& path, int widthPixels, int heightPixels) {
    platform.pictures[path] = {widthPixels * 15.0f, heightPixels * 15.0f};
  }

  // Clears the logs first so that a test sees the events of its latest drop alone, and checks that
  // the handler leaves the effect as it was passed.
  void Drop(std::vector<Text> files, bool hasFiles = true) {
    platform.clipboardLog.clear();
    platform.activations.clear();
    DataObject data{hasFiles, std::move(files)};
    std::int32_t effect = 7;
    form.DropList_OLEDragDrop(data, effect, 1, 0, 5, 5);
    EXPECT_EQ(effect, 7);
  }

  static Text Tag(const Text& name, const Text& w, const Text& h) {
    return u"<A HREF=\"" + name + u"\"><IMG SRC=\"" + name + u"\" WIDTH=" + w + u" HEIGHT=" + h +
           u" BORDER=0></A>";
  }
};

// The longer side is scaled to 200: 9600 by 7200 twips divided by 48 give 200 by 150, and 720 by
// 9600 give 15 by 200. The preview is ten times that, and the height is 2052 + 1500 + 500 = 4052.
// The text file adds no line and no list entry.
TEST_F(DropTest, DropListsPicturesCopiesSnippetsAndPreviewsTheFirst) {
  Drop({W(u"a.gif"), W(u"notes.txt"), W(u"b.jpg")});
  EXPECT_EQ(form.DropList.items, (std::vector<Text>{W(u"a.gif"), W(u"b.jpg")}));
  Text expected = u"\r\n" + Tag(u"a.gif", u"200", u"150") + u"\r\n" + Tag(u"b.jpg", u"15", u"200");
  EXPECT_EQ(form.TXTCopy.GetText(), expected);
  EXPECT_EQ(platform.clipboard, expected);
  EXPECT_EQ(ClipboardKinds(), (std::vector<Kind>{Kind::Clear, Kind::Set}));
  EXPECT_EQ(form.Image2.picture, W(u"a.gif"));
  EXPECT_EQ(form.Image2.width, 2000.0f);
  EXPECT_EQ(form.Image2.height, 1500.0f);
  EXPECT_EQ(form.Height, 4052.0f);
  EXPECT_EQ(platform.activations, std::vector<Text>{u"Vimbo Color for Windows95"});
  // Image1 keeps the last picture loaded into it, at its own size.
  EXPECT_EQ(form.Image1.picture, W(u"b.jpg"));
  EXPECT_EQ(form.Image1.width, 720.0f);
}

// A tall first picture gives a preview 2000 high and a window of 4552; the next drop starts with a
// wide one, and the window must shrink back to 4052.
TEST_F(DropTest, PreviewFollowsTheFirstFileOnly) {
  Drop({W(u"tall.jpg"), W(u"a.gif")});
  EXPECT_EQ(form.Image2.width, 1500.0f);
  EXPECT_EQ(form.Image2.height, 2000.0f);
  EXPECT_EQ(form.Height, 4552.0f);

  Drop({W(u"a.gif"), W(u"b.jpg")});
  EXPECT_EQ(form.Image2.picture, W(u"a.gif"));
  EXPECT_EQ(form.Height, 4052.0f);
}

// The preview looks at the first file dropped, not the first one listed, so it is emptied here
// although tall.jpg is listed and copied.
TEST_F(DropTest, FirstFileNotAPictureLeavesPreviewAndHeight) {
  Drop({W(u"a.gif")});
  Drop({W(u"notes.txt"), W(u"tall.jpg")});
  EXPECT_EQ(form.DropList.items, std::vector<Text>{W(u"tall.jpg")});
  EXPECT_EQ(platform.clipboard, u"\r\n" + Tag(u"tall.jpg", u"150", u"200"));
  EXPECT_EQ(form.Image2.picture, u"");
  EXPECT_EQ(form.Height, 4052.0f);  // from the drop before
}

// The empty text still goes through the clear and the set, so what the first drop copied does not
// stay on the clipboard.
TEST_F(DropTest, DropWithoutPicturesEmptiesEverythingButStillCopies) {
  Drop({W(u"a.gif")});
  Drop({W(u"notes.txt")});
  EXPECT_TRUE(form.DropList.items.empty());
  EXPECT_EQ(form.TXTCopy.GetText(), u"");
  EXPECT_EQ(platform.clipboard, u"");
  EXPECT_EQ(ClipboardKinds(), (std::vector<Kind>{Kind::Clear, Kind::Set}));
  EXPECT_EQ(form.Image2.picture, u"");
  EXPECT_EQ(platform.activations.size(), 1u);
}

// broken.jpg and gone.bmp have picture suffixes but no entry in platform.pictures, so they add
// nothing. As the first file gives no preview, the height stays at the 2300 set on entering image
// mode.
TEST_F(DropTest, UnreadablePictureCountsAsNoPicture) {
  Drop({W(u"broken.jpg"), W(u"a.gif"), W(u"gone.bmp")});
  EXPECT_EQ(form.DropList.items, std::vector<Text>{W(u"a.gif")});
  EXPECT_EQ(platform.clipboard, u"\r\n" + Tag(u"a.gif", u"200", u"150"));
  EXPECT_EQ(form.Image2.picture, u"");
  EXPECT_EQ(form.Height, 2300.0f);
}

// A backslash is part of a name on Linux and written as its escape, so that
// a browser does not take it as a folder; on Windows it is the separator.
TEST_F(DropTest, NameWithABackslashOrAnAmpersandStaysOneNameInTheSnippet) {
  picture(W(u"back\\slash.jpg"), 640, 480);
  picture(W(u"R&copy.gif"), 640, 480);
  Drop({W(u"back\\slash.jpg"), W(u"R&copy.gif")});
  const Text backslashName = kPathSeparator == u'\\' ? u"slash.jpg" : u"back%5Cslash.jpg";
  EXPECT_EQ(platform.clipboard, u"\r\n" + Tag(backslashName, u"200", u"150") + u"\r\n" +
                                    Tag(u"R%26copy.gif", u"200", u"150"));
  EXPECT_EQ(form.DropList.items, (std::vector<Text>{W(u"back\\slash.jpg"), W(u"R&copy.gif")}));
}

TEST_F(DropTest, SmallPictureKeepsItsMeasuredSize) {
  Drop({W(u"tiny.bmp")});
  // 150 by 180 twips: both within the box, so ratio 1.
  EXPECT_EQ(platform.clipboard, u"\r\n" + Tag(u"tiny.bmp", u"150", u"180"));
  EXPECT_EQ(form.Image2.width, 1500.0f);
  EXPECT_EQ(form.Height, 2052.0f + 1800.0f + 500.0f);
}

// One pixel beside 600 is 15 twips beside 9000: divided by 45 that is 0.33, which must be written
// as 1, since a side of 0 would leave nothing to see. The space stays in the name, but #, ? and %
// are escaped because they have a meaning in a link.
TEST_F(DropTest, ThinPicturesAndAwkwardNamesGiveWorkingMarkup) {
  picture(W(u"spacer 1x600.gif"), 1, 600);
  picture(W(u"a#1?100%.gif"), 600, 1);
  Drop({W(u"spacer 1x600.gif"), W(u"a#1?100%.gif")});
  EXPECT_EQ(platform.clipboard, u"\r\n" + Tag(u"spacer 1x600.gif", u"1", u"200") + u"\r\n" +
                                    Tag(u"a%231%3F100%25.gif", u"200", u"1"));
  // The list keeps the paths as dropped.
  EXPECT_EQ(form.DropList.items[1], W(u"a#1?100%.gif"));
}

// Without a file list the handler still empties the copy text and the preview, but it touches
// neither the list, the clipboard nor the active window.
TEST_F(DropTest, DataWithoutFileListLeavesListClipboardAndWindowAlone) {
  Drop({W(u"a.gif")});
  platform.clipboardLog.clear();
  Drop({}, false);
  EXPECT_EQ(form.DropList.items, std::vector<Text>{W(u"a.gif")});
  EXPECT_EQ(form.TXTCopy.GetText(), u"");
  EXPECT_EQ(form.Image2.picture, u"");
  EXPECT_TRUE(platform.clipboardLog.empty());
  EXPECT_TRUE(platform.activations.empty());
}

TEST_F(DropTest, StoredPrefixIsReadForEveryPictureFile) {
  platform.settings[u"IMGMode"] = u"2";
  Drop({W(u"a.gif"), W(u"b.jpg")});
  EXPECT_EQ(platform.clipboard,
            u"\r\n" + Tag(u"../a.gif", u"200", u"150") + u"\r\n" + Tag(u"../b.jpg", u"15", u"200"));
  platform.settings[u"IMGMode"] = u"1.0";  // no snippet form: no prefix
  Drop({W(u"a.gif")});
  EXPECT_EQ(platform.clipboard, u"\r\n" + Tag(u"a.gif", u"200", u"150"));
}

// A click shows the entry at listIndex with the same scaling and height as a drop, but without the
// copy and the activation. The index must be set before the handler runs, since it takes no
// argument.
TEST_F(DropTest, SelectionPreviewsTheEntryWithoutCopying) {
  Drop({W(u"a.gif"), W(u"tall.jpg")});
  platform.clipboardLog.clear();
  platform.activations.clear();
  form.DropList.listIndex = 1;
  form.DropList_Click();
  EXPECT_EQ(form.Image2.picture, W(u"tall.jpg"));
  EXPECT_EQ(form.Image2.width, 1500.0f);
  EXPECT_EQ(form.Height, 4552.0f);
  EXPECT_TRUE(platform.clipboardLog.empty());
  EXPECT_TRUE(platform.activations.empty());
  EXPECT_EQ(form.DropList.items.size(), 2u);

  // An entry whose file can no longer be read changes nothing.
  platform.pictures.erase(W(u"a.gif"));
  form.DropList.listIndex = 0;
  form.DropList_Click();
  EXPECT_EQ(form.Image2.picture, W(u"tall.jpg"));
  EXPECT_EQ(form.Height, 4552.0f);
}

// The copy bit is 1, so the answer is the offered effect masked with 1: 3 gives 1 and 6 gives 0.
TEST_F(DropTest, DragOverOffersCopyOnlyWhenTheSourceAllowsIt) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{7, 1}, {1, 1}, {2, 0}, {4, 0},
                                                         {6, 0}, {0, 0}, {3, 1}};
  for (auto [offered, expected] : cases) {
    std::int32_t effect = offered;
    form.DropList_OLEDragOver(DataObject{}, effect, 1, 0, 0, 0, 0);
    EXPECT_EQ(effect, expected) << offered;
  }
}

// The suffix alone decides, whatever its case: c.JPEG is taken although the platform has no such
// picture, and d.png is left out.
TEST_F(DropTest, FilesMeasuredAheadAreThePictureFilesInDropOrder) {
  EXPECT_EQ(PicturePathsOf(DataObject{
                true, {W(u"a.gif"), W(u"notes.txt"), W(u"b.jpg"), W(u"c.JPEG"), W(u"d.png")}}),
            (std::vector<Text>{W(u"a.gif"), W(u"b.jpg"), W(u"c.JPEG")}));
  EXPECT_TRUE(PicturePathsOf(DataObject{false, {W(u"a.gif")}}).empty());
}

// -1 is no selection and 3 is one past the last entry; both give an empty list of paths, as the
// text file does.
TEST_F(DropTest, ASelectionMeasuresItsEntryWhenItNamesAPicture) {
  ListBox list;
  list.items = {W(u"a.gif"), W(u"notes.txt"), W(u"b.JPEG")};
  const std::pair<int, std::vector<Text>> cases[] = {
      {0, {W(u"a.gif")}}, {1, {}}, {2, {W(u"b.JPEG")}}, {-1, {}}, {3, {}}};
  for (const auto& [index, paths] : cases) {
    EXPECT_EQ(SelectedPicturePaths(list, index), paths) << index;
  }
}

// What both windows run for the list's events once the files are measured:
// nothing happens before the handler runs, and the handler is the form's.
TEST_F(DropTest, TheListsMeasuredEventsRunTheFormsHandlers) {
  MeasuredEvent drop = ListDrop(
      form, DataObject{true, {W(u"a.gif"), W(u"notes.txt"), W(u"tall.jpg")}}, 7, 1, 0, 5, 5);
  EXPECT_EQ(drop.paths, (std::vector<Text>{W(u"a.gif"), W(u"tall.jpg")}));
  EXPECT_TRUE(form.DropList.items.empty());
  EXPECT_TRUE(platform.clipboardLog.empty());
  drop.handler();
  EXPECT_EQ(form.DropList.items, (std::vector<Text>{W(u"a.gif"), W(u"tall.jpg")}));
  EXPECT_EQ(form.Image2.picture, W(u"a.gif"));
  EXPECT_FALSE(platform.clipboardLog.empty());

  platform.clipboardLog.clear();
  MeasuredEvent selection = ListSelection(form, 1);
  EXPECT_EQ(selection.paths, std::vector<Text>{W(u"tall.jpg")});
  EXPECT_EQ(form.DropList.listIndex, -1);
  EXPECT_EQ(form.Image2.picture, W(u"a.gif"));
  selection.handler();
  EXPECT_EQ(form.DropList.listIndex, 1);
  EXPECT_EQ(form.Image2.picture, W(u"tall.jpg"));
  EXPECT_TRUE(platform.clipboardLog.empty());
}

// Two appends give two calls, even though the second adds nothing, and the handler sees the text
// already complete. InitText runs before the handler is attached, so it cannot add a call.
TEST(TextBoxModel, AppendingRunsTheChangeHandlerOnceWithTheWholeText) {
  TextBox box;
  box.InitText(u"ab");
  std::vector<Text> seen;
  box.Change = [&] { seen.push_back(box.GetText()); };
  box.AppendText(u"\r\nc");
  box.AppendText(u"");
  EXPECT_EQ(seen, (std::vector<Text>{u"ab\r\nc", u"ab\r\nc"}));
}

// The callback writes the text in pieces, and the change handler must wait until it returns;
// otherwise it would see a half-written text.
TEST(TextBoxModel, WritingAtTheEndRunsTheChangeHandlerOnceAfterTheWrite) {
  TextBox box;
  box.InitText(u"ab");
  std::vector<Text> seen;
  box.Change = [&] { seen.push_back(box.GetText()); };
  box.AppendWith([&](Text& text) {
    text += u"\r\n";
    EXPECT_TRUE(seen.empty());
    text += u"c";
  });
  EXPECT_EQ(seen, std::vector<Text>{u"ab\r\nc"});
}

// The scratch fields end as the last file left them: the snippet of the
// last picture, or the suffix of a later file that adds no line; the search
// keeps its last separator position when the last path has none.
TEST_F(DropTest, FieldsEndWithTheLastFileOfTheDrop) {
  picture(u"bare.jpg", 640, 480);
  ASSERT_TRUE(std::holds_alternative<std::int16_t>(form.Temp));  // the option command's number
  Drop({W(u"a.gif"), u"bare.jpg"});
  EXPECT_EQ(form.Temp, Variant(Tag(u"bare.jpg", u"200", u"150")));
  EXPECT_EQ(form.SearchString, Variant(Text(u"bare.jpg")));
  EXPECT_EQ(form.SearchChar, Variant(Text(1, kPathSeparator)));
  // Positions count from 1: the last separator in the path of a.gif is the third character.
  // bare.jpg has none, and the 3 stays.
  EXPECT_EQ(form.MyPos, Variant(std::int32_t{3}));

  struct Case {
    std::vector<Text> files;
    Text temp;
  };
  // The suffix is kept in upper case, with Jpeg turned into JPG. SearchString ends at the first
  // file in each case, because no later file is a picture that can be read.
  const Case cases[] = {
      {{W(u"b.jpg"), W(u"notes.txt")}, u"TXT"},
      {{W(u"tall.jpg"), W(u"gone.Jpeg")}, u"JPG"},  // a picture that cannot be read
      {{W(u"tiny.bmp")}, Tag(u"tiny.bmp", u"150", u"180")},
  };
  for (const Case& c : cases) {
    Drop(c.files);
    EXPECT_EQ(form.Temp, Variant(c.temp)) << ToUtf8(c.files.back());
    EXPECT_EQ(form.SearchString, Variant(c.files.front())) << ToUtf8(c.files.back());
    EXPECT_EQ(form.SearchChar, Variant(Text(1, kPathSeparator)));
  }
}

// IMGMode may change while a drop runs: each picture's line follows the
// text stored when that picture is reached.
TEST(DropSettings, PrefixIsReadAnewForEachPictureOfOneDrop) {
  // Hands out the next stored text at each read of IMGMode; other keys go to the base store and do
  // not move the count. "x" matches no form, so it gives no prefix, as "0" does.
  struct ChangingStore : memory::MemoryPlatform {
    std::vector<Text> modes{u"2", u"3", u"x", u"0"};
    std::size_t reads = 0;
    Text ReadSetting(const Text& key, const Text& defaultText) override {
      if (key != u"IMGMode") return MemoryPlatform::ReadSetting(key, defaultText);
      return modes[reads++ % modes.size()];
    }
  } platform;
  frmColor form(platform);
  const Text name[] = {u"a.gif", u"b.jpg", u"c.bmp", u"d.gif"};
  DataObject data{true, {}};
  for (const Text& n : name) {
    data.Files.push_back(Text(1, kPathSeparator) + n);
    platform.pictures[data.Files.back()] = {3000, 3000};
  }
  std::int32_t effect = 1;
  form.DropList_OLEDragDrop(data, effect, 1, 0, 0, 0);
  const Text prefix[] = {u"../", u"../ﾃﾞｨﾚｸﾄﾘ名/", u"", u""};
  Text expected;
  for (int i = 0; i < 4; ++i) {
    const Text target = prefix[i] + name[i];
    expected += u"\r\n<A HREF=\"" + target + u"\"><IMG SRC=\"" + target +
                u"\" WIDTH=200 HEIGHT=200 BORDER=0></A>";
  }
  EXPECT_EQ(form.TXTCopy.GetText(), expected);
  // Four reads for four pictures: one each, and none besides.
  EXPECT_EQ(platform.reads, 4u);
}

// Two mode clicks leave image mode and come back with the list intact; choosing an image option is
// what empties it.
TEST_F(DropTest, ImageOptionAfterDropEmptiesTheList) {
  Drop({W(u"a.gif")});
  form.cmdMode_Click();
  form.cmdMode_Click();
  EXPECT_EQ(form.DropList.items.size(), 1u);
  Choose("mnuIMGdou");
  EXPECT_TRUE(form.DropList.items.empty());
  EXPECT_EQ(form.Height, 2300.0f);
  // A colour change after switching back copies the colour again.
  form.cmdMode_Click();
  form.R_HScroll.SetValue(0);
  EXPECT_EQ(platform.clipboard, u"\"#008080\"");
}

}  // namespace
}  // namespace vimbo
