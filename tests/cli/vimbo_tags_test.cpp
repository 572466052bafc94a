// Runs the built vimbo-tags on picture files made by the test, with its own
// settings folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "fixtures.h"
#include "run_tags.h"

namespace {

using cli_tests::Result;

// Keeps pictures and settings in two separate temporary folders, made anew for each test. The tool
// runs inside the first and finds the second through XDG_CONFIG_HOME, so a test that stores
// nothing sees the tool's defaults, and settings on the machine itself do not count.
class VimboTags : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without both folders the body is skipped: a missing settings folder could make a test of the
    // defaults pass for the wrong reason.
    ASSERT_TRUE(files_.isValid());
    ASSERT_TRUE(config_.isValid());
  }

  // Returns the full path for tests that name a picture the way a drop does; the others use the
  // bare name, which resolves in the run's working folder.
  QString Put(const QString& name, const QByteArray& bytes) {
    fixtures::WriteFile(files_.filePath(name), bytes);
    return files_.filePath(name);
  }
  void Store(const QByteArray& ini) {
    // The folder is made first because a fresh settings folder is empty. mkpath also succeeds when
    // the folder is there, so a test may store several times and the last text counts.
    ASSERT_TRUE(QDir(config_.path()).mkpath("Vimbo"));
    fixtures::WriteFile(config_.path() + "/Vimbo/Vimbo.ini", ini);
  }

  // The environment of the runs: the settings in the test's own folder.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces a value the system's environment may hold; tests that need other variables changed
    // start from this copy.
    env.insert("XDG_CONFIG_HOME", config_.path());
    return env;
  }

  Result Tags(const QStringList& args) { return Tags(args, Environment()); }
  // Without input the tool's standard input is closed at once, so a run that reads it meets its
  // end instead of waiting.
  Result Tags(const QStringList& args, const QProcessEnvironment& env,
              const QByteArray& input = {}) {
    return cli_tests::RunTags(args, env, files_.path(), input);
  }

  QTemporaryDir files_;
  QTemporaryDir config_;
};

// The expected tag alone, with no line break on either side: the tests put CR LF before each tag
// and nothing after the last. The sides are passed as text, so the numbers in a test are the
// literal ones expected.
QByteArray Tag(const QByteArray& target, const QByteArray& width, const QByteArray& height) {
  return "<A HREF=\"" + target + "\"><IMG SRC=\"" + target + "\" WIDTH=" + width +
         " HEIGHT=" + height + " BORDER=0></A>";
}

TEST_F(VimboTags, PrintsTheCopyTextOfADrop) {
  // 640 by 480 brought to a longer side of 200 gives 200 by 150. The upright JPEG gives 150 by
  // 200, and 300 by 210 gives 200 by 140.
  Put("a.gif", fixtures::Gif(640, 480));
  Put("notes.txt", "not a picture");
  Put("b.jpg", fixtures::Encoded("jpeg", 480, 640));
  Put("c.bmp", fixtures::TopDown(fixtures::Encoded("bmp", 300, 210)));
  Put("dot.bmp", fixtures::Encoded("bmp", 5, 3));  // small: kept at its size
  const Result run = Tags({"--mode", "0", "a.gif", "notes.txt", "b.jpg", "c.bmp", "dot.bmp"});
  EXPECT_EQ(run.out, "\r\n" + Tag("a.gif", "200", "150") + "\r\n" + Tag("b.jpg", "150", "200") +
                         "\r\n" + Tag("c.bmp", "200", "140") + "\r\n" + Tag("dot.bmp", "75", "45"));
  // The file a drop would pass over is left out too, but the user hears of it.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vimbo-tags: 'notes.txt': passed over: not a JPEG, GIF or BMP name\n");
  // The same drop without the text file, to show that the status 1 above came from that file
  // alone.
  const Result pictures = Tags({"--mode", "0", "a.gif", "b.jpg"});
  EXPECT_EQ(pictures.exitCode, 0);
  EXPECT_EQ(pictures.err, "");
}

TEST_F(VimboTags, ModeGivesThePrefix) {
  const QString path = Put("pic.gif", fixtures::Gif(640, 480));
  // Eight characters of three bytes each and a slash, written as bytes so that the expected text
  // does not depend on the encoding the compiler assumes for this source.
  const QByteArray dir =
      "\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xA8\xEF\xBE\x9A\xEF\xBD\xB8\xEF\xBE\x84"
      "\xEF\xBE\x98\xE5\x90\x8D/";  // ﾃﾞｨﾚｸﾄﾘ名/ in UTF-8
  // Mode 3 joins the prefixes of modes 2 and 1 in that order: first up one folder, then down into
  // the named one.
  const struct {
    QString mode;
    QByteArray prefix;
  } cases[] = {{"0", ""}, {"1", dir}, {"2", "../"}, {"3", "../" + dir}};
  for (const auto& c : cases) {
    const Result run = Tags({"--mode", c.mode, path});  // a full path, as a drop gives
    EXPECT_EQ(run.exitCode, 0);
    // The temporary folder's path must be gone: only the file name follows the prefix.
    EXPECT_EQ(run.out, "\r\n" + Tag(c.prefix + "pic.gif", "200", "150")) << c.mode.toStdString();
  }
  // The target ../pic.gif has 10 characters and stands twice, the rest of the tag has 57: 20 + 57
  // = 77, and 2 for CR LF. A stray line end or a zero byte would show here.
  EXPECT_EQ(Tags({"--mode", "2", path}).out.size(), 79);  // CR LF and 77 characters
}

TEST_F(VimboTags, WithoutModeTheStoredOneCounts) {
  Put("a.gif", fixtures::Gif(640, 480));
  // Nothing is stored yet, so this is the default: no prefix.
  EXPECT_EQ(Tags({"a.gif"}).out, "\r\n" + Tag("a.gif", "200", "150"));
  Store("[VimboColor]\nIMGMode=2\n");
  EXPECT_EQ(Tags({"a.gif"}).out, "\r\n" + Tag("../a.gif", "200", "150"));
  Store("[VimboColor]\nIMGMode=7\n");  // no such mode: no prefix
  EXPECT_EQ(Tags({"a.gif"}).out, "\r\n" + Tag("a.gif", "200", "150"));
  // Stores a mode with a visible prefix again; otherwise the last check could not tell --mode 0
  // from the stored value.
  Store("[VimboColor]\nIMGMode=2\n");
  EXPECT_EQ(Tags({"--mode", "0", "a.gif"}).out, "\r\n" + Tag("a.gif", "200", "150"));
}

TEST_F(VimboTags, AFifoInPlaceOfTheSettingsFileReadsAsNothingStored) {
  Put("a.gif", fixtures::Gif(640, 480));
  // The folder is made by hand, since Store would put a regular file where the pipe must stand.
  ASSERT_TRUE(QDir(config_.path()).mkpath("Vimbo"));
  // Opening a pipe for reading normally waits until someone opens it for writing, and nobody does
  // here. A tool that waited would run into the time limit of RunTags and fail the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(config_.path() + "/Vimbo/Vimbo.ini").constData(), 0600), 0);
  const Result run = Tags({"a.gif"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "\r\n" + Tag("a.gif", "200", "150"));
}

TEST_F(VimboTags, SettingsLiveUnderHomeConfigByDefault) {
  Put("a.gif", fixtures::Gif(640, 480));
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath(".config/Vimbo"));
  fixtures::WriteFile(home.path() + "/.config/Vimbo/Vimbo.ini", "[VimboColor]\nIMGMode=2\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The variable must be absent, not just different: while it is set, it names the settings folder
  // and HOME is not asked.
  env.remove("XDG_CONFIG_HOME");
  env.insert("HOME", home.path());
  // The "../" can come only from the file under .config, since without a stored mode there is no
  // prefix.
  EXPECT_EQ(Tags({"a.gif"}, env).out, "\r\n" + Tag("../a.gif", "200", "150"));
}

TEST_F(VimboTags, NamesGoInAsTheyStand) {
  Put("my pic & 写真.GIF", fixtures::Gif(640, 480));
  Put("say \"hi\".jpeg", fixtures::Encoded("jpeg", 640, 480));
  // This name looks like an option, so the run below puts "--" before it: what follows is taken as
  // files.
  Put("--odd.bmp", fixtures::Encoded("bmp", 300, 210));
  const Result run =
      Tags({"--mode", "0", "my pic & 写真.GIF", "say \"hi\".jpeg", "--", "--odd.bmp"});
  EXPECT_EQ(run.exitCode, 0);
  // Blanks, kanji and the case of the suffix stay as given, while the ampersand and the quotes are
  // percent-encoded; a raw quote would end the attribute early.
  EXPECT_EQ(run.out, "\r\n" + Tag("my pic %26 \xE5\x86\x99\xE7\x9C\x9F.GIF", "200", "150") +
                         "\r\n" + Tag("say %22hi%22.jpeg", "200", "150") + "\r\n" +
                         Tag("--odd.bmp", "200", "140"));
}

TEST_F(VimboTags, AddressBreakingCharactersAndThinSidesAreWrittenSafely) {
  // Scaling 1 by 600 to a height of 200 leaves a third of a pixel in width. The tag must say 1,
  // since a side of 0 would hide the picture; the 600 by 1 bitmap below tests the other side.
  Put("a#1.gif", fixtures::Gif(1, 600));
  Put("why?.jpg", fixtures::Encoded("jpeg", 640, 480));
  Put("100%.bmp", fixtures::Encoded("bmp", 600, 1));
  const Result run = Tags({"--mode", "0", "a#1.gif", "why?.jpg", "100%.bmp"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "\r\n" + Tag("a%231.gif", "1", "200") + "\r\n" +
                         Tag("why%3F.jpg", "200", "150") + "\r\n" + Tag("100%25.bmp", "200", "1"));
}

TEST_F(VimboTags, UnreadablePicturesAreReportedAndSkipped) {
  Put("a.gif", fixtures::Gif(640, 480));
  // A JPEG start and the marker of a first segment. The next two bytes, "no", read as that
  // segment's length, 0x6E6F or 28271, which runs far past the end of the file: hence "cut short".
  Put("damaged.jpg", QByteArray::fromHex("ffd8ffe0") + "not a picture");
  // The name gets it past the suffix check, so the refusal has to come from the content.
  Put("png.bmp", fixtures::Encoded("png", 4, 4));
  // Neither gone.gif nor gone.txt exists, but only the first is called missing: the name is judged
  // before the disk is asked.
  const Result run =
      Tags({"--mode", "0", "damaged.jpg", "a.gif", "gone.gif", "png.bmp", "gone.txt"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "\r\n" + Tag("a.gif", "200", "150"));
  EXPECT_EQ(run.err,
            "vimbo-tags: 'damaged.jpg': damaged JPEG picture (cut short)\n"
            "vimbo-tags: 'gone.gif': no such file\n"
            "vimbo-tags: 'png.bmp': not a JPEG, GIF or BMP picture\n"
            "vimbo-tags: 'gone.txt': passed over: not a JPEG, GIF or BMP name\n");
}

TEST_F(VimboTags, DamagedPicturesAreToldFromOtherFiles) {
  const QByteArray jpeg = fixtures::Encoded("jpeg", 640, 480);
  const QByteArray gif = fixtures::Gif(640, 480);
  const QByteArray bmp = fixtures::Encoded("bmp", 300, 210);
  // An empty problem marks a file that must still be measured. The eight bytes of head.gif end
  // after the width, and the twenty of head.bmp end inside it. A JPEG start followed at once by
  // its end mark is complete but holds no picture, so that message lacks "cut short".
  const struct {
    QString name;
    QByteArray bytes;
    QByteArray problem;
  } cases[] = {
      {"half.jpg", jpeg.left(jpeg.size() / 2), ""},  // the header is whole: it measures
      {"head.jpg", jpeg.left(100), "damaged JPEG picture (cut short)"},
      {"end.jpg", QByteArray::fromHex("ffd8ffd9"), "damaged JPEG picture"},
      {"head.gif", gif.left(8), "damaged GIF picture (cut short)"},
      {"head.bmp", bmp.left(20), "damaged BMP picture (cut short)"},
      {"zero.bmp", fixtures::WithBmpSize(bmp, 0, 210), "damaged BMP picture"},
      {"png.gif", fixtures::Encoded("png", 4, 4), "not a JPEG, GIF or BMP picture"},
  };
  for (const auto& c : cases) {
    Put(c.name, c.bytes);
    const Result run = Tags({"--mode", "0", c.name});
    if (c.problem.isEmpty()) {
      EXPECT_EQ(run.exitCode, 0) << c.name.toStdString();
      // Fits the one case without a problem, half.jpg, cut from a picture of 640 by 480.
      EXPECT_EQ(run.out, "\r\n" + Tag(c.name.toUtf8(), "200", "150"));
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.exitCode, 1) << c.name.toStdString();
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "vimbo-tags: '" + c.name.toUtf8() + "': " + c.problem + "\n");
    }
  }
}

// A name is opened by its bytes, UTF-8 or not; in the snippet and the
// messages a byte that is no UTF-8 stands as the window would show it.
TEST_F(VimboTags, NamesThatAreNotUtf8AreOpenedByTheirBytes) {
  const std::string name = "caf\xE9.gif";  // Latin-1
  {
    // The file is made by its raw bytes, as Put takes text. The block closes the stream, so the
    // bytes are on disk before the tool runs.
    std::ofstream file(QFile::encodeName(files_.path()).toStdString() + "/" + name,
                       std::ios::binary);
    const QByteArray gif = fixtures::Gif(640, 480);
    file.write(gif.constData(), gif.size());
    ASSERT_TRUE(file.good());
  }
  // The names go in over standard input because QProcess arguments are text and would lose the
  // bytes. The literal is split after \xFC, as the compiler would read the following "de" as more
  // hex digits.
  const Result run = Tags({"--mode", "0", "--files-from", "-"}, Environment(),
                          QByteArray::fromStdString(name + "\nm\xFC"
                                                           "de.gif\n"));
  EXPECT_EQ(run.exitCode, 1);
  // The lone byte E9 becomes one replacement character in the tag, while in the message below the
  // lone FC is shown as the four characters \xFC.
  EXPECT_EQ(run.out, "\r\n" + Tag("caf\xEF\xBF\xBD.gif", "200", "150"));  // U+FFFD
  EXPECT_EQ(run.err, "vimbo-tags: 'm\\xFCde.gif': no such file\n");
}

TEST_F(VimboTags, SaysWhyAFileCannotBeRead) {
  Put("a.gif", fixtures::Gif(640, 480));
  // The folder and the pipe bear picture names, so they pass the suffix check and are told apart
  // by what they are on disk.
  ASSERT_TRUE(QDir(files_.path()).mkdir("folder.gif"));
  ASSERT_EQ(::mkfifo(files_.filePath("pipe.gif").toLocal8Bit().constData(), 0600), 0);
  QStringList args = {"--mode", "0", "a.gif", "nowhere/b.gif", "folder.gif", "pipe.gif"};
  QByteArray err =
      "vimbo-tags: 'nowhere/b.gif': no such file\n"
      "vimbo-tags: 'folder.gif': is a folder\n"
      "vimbo-tags: 'pipe.gif': not a regular file\n";
  // As root, file modes cannot forbid reading.
  if (::geteuid() != 0) {
    Put("locked.jpg", fixtures::Encoded("jpeg", 20, 20));
    // The owner may write but not read, so opening the file for reading is refused.
    ASSERT_TRUE(QFile::setPermissions(files_.filePath("locked.jpg"), QFile::WriteOwner));
    args << "locked.jpg";
    // Grown together with the arguments, so the expected messages stay in the order of the files
    // with or without this one.
    err += "vimbo-tags: 'locked.jpg': permission denied\n";
  }
  const Result run = Tags(args);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "\r\n" + Tag("a.gif", "200", "150"));
  EXPECT_EQ(run.err, err);
}

TEST_F(VimboTags, MessagesShowControlCharactersOfNamesEscaped) {
  // The first name holds the terminal sequence that clears the screen and a line break. Printed
  // raw, it could wipe earlier output or pass for a message of its own.
  const Result run = Tags({"--mode", "0", "bad\x1b[2J\nname.gif", "--mode\r"});
  EXPECT_EQ(run.exitCode, 2);  // the second is an unknown option
  // One line, although the first file does not exist either: the arguments are checked as a whole
  // before a file is looked at.
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("'--mode\\r'")) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains('\r'));

  const Result missing = Tags({"--mode", "0", "bad\x1b[2J\nname.gif"});
  // The doubled backslashes stand for single ones in the output: a line break is shown as the two
  // characters \n, the escape byte as \x1B with capital digits.
  EXPECT_EQ(missing.err, "vimbo-tags: 'bad\\x1B[2J\\nname.gif': no such file\n");
}

TEST_F(VimboTags, FilesFromAListOneNameALine) {
  Put("a.gif", fixtures::Gif(640, 480));
  Put("my pic.jpg", fixtures::Encoded("jpeg", 480, 640));
  Put(" lead.bmp", fixtures::Encoded("bmp", 300, 210));
  // Empty lines, in the middle and at the end, are skipped without a message, but the blank that
  // starts " lead.bmp" belongs to the name.
  const QByteArray list = "my pic.jpg\n\n lead.bmp\nnotes.txt\n\n";
  Put("list.txt", list);
  const QByteArray expected = "\r\n" + Tag("a.gif", "200", "150") + "\r\n" +
                              Tag("my pic.jpg", "150", "200") + "\r\n" +
                              Tag(" lead.bmp", "200", "140");
  const QByteArray passedOver =
      "vimbo-tags: 'notes.txt': passed over: not a JPEG, GIF or BMP name\n";
  // Names given as arguments come first, then the list's.
  Result run = Tags({"--mode", "0", "--files-from", "list.txt", "a.gif"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, passedOver);
  run = Tags({"--mode", "0", "a.gif", "--files-from", "-"}, Environment(), list);
  EXPECT_EQ(run.out, expected);
  // A list written on Windows: lines end in CR LF.
  QByteArray crlf = list;
  crlf.replace("\n", "\r\n");
  run = Tags({"--mode", "0", "a.gif", "--files-from", "-"}, Environment(), crlf);
  // A carriage return left on a name would make "my pic.jpg\r", which is no file, and the empty
  // lines would no longer be empty.
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, passedOver);
  // A last line without its line break still counts.
  for (const QByteArray& last : {QByteArray("a.gif"), QByteArray("a.gif\r\n")}) {
    run = Tags({"--mode", "0", "--files-from", "-"}, Environment(), last);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "\r\n" + Tag("a.gif", "200", "150"));
  }

  run = Tags({"--mode", "0", "--files-from", "missing.txt", "a.gif"});
  // A list that cannot be read counts as a bad argument, so even the good a.gif gives no tag.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  // Only the start is compared, as the reason that follows is not fixed by this test.
  EXPECT_TRUE(run.err.startsWith("vimbo-tags: cannot read the list 'missing.txt'"))
      << run.err.toStdString();
}

TEST_F(VimboTags, FilesFromTakesManyFiles) {
  // More names than a command line holds.
  Put("a.gif", fixtures::Gif(640, 480));
  QByteArray list;
  QByteArray expected;
  for (int i = 0; i < 5000; ++i) {
    list += "a.gif\n";
    expected += "\r\n" + Tag("a.gif", "200", "150");
  }
  // Each name is put in as ./a.gif, 40,000 bytes of input in all, and comes out as ../a.gif: the
  // folder part is dropped before the prefix is added.
  const Result run =
      Tags({"--mode", "2", "--files-from", "-"}, Environment(), list.replace("a.gif", "./a.gif"));
  EXPECT_EQ(run.exitCode, 0);
  // The replacement changes both addresses in each tag. The output is 5000 times 75 bytes, 375,000
  // in all, more than a Linux pipe holds by default, so the run ends only if its output is read
  // while it works.
  EXPECT_EQ(run.out, expected.replace("a.gif", "../a.gif"));
}

TEST_F(VimboTags, StoredOptionsOutsideTheFourGetAWarning) {
  Put("a.gif", fixtures::Gif(640, 480));
  // Both stored values are bad, so each run below shows which of them it reads. The 01 is refused
  // although it equals 1 as a number.
  Store("[VimboColor]\nColorMode=4\nIMGMode=01\n");
  Result run = Tags({"--code", "10", "128", "128"});
  EXPECT_EQ(run.exitCode, 0);
  // With no usable form the tool prints a fixed text and still ends with status 0: a bad stored
  // value is a warning, not an error.
  EXPECT_EQ(run.out, "Text1\r\n");
  EXPECT_TRUE(
      run.err.startsWith("vimbo-tags: warning: the stored ColorMode '4' is not 0, 1, 2 "
                         "or 3"))
      << run.err.toStdString();
  // A single line: a colour run does not complain about the stored picture mode.
  EXPECT_EQ(run.err.count('\n'), 1);

  // Once for all pictures; the window copies them without prefix.
  run = Tags({"a.gif", "a.gif"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "\r\n" + Tag("a.gif", "200", "150") + "\r\n" + Tag("a.gif", "200", "150"));
  EXPECT_TRUE(
      run.err.startsWith("vimbo-tags: warning: the stored IMGMode '01' is not 0, 1, 2 "
                         "or 3"))
      << run.err.toStdString();
  EXPECT_EQ(run.err.count('\n'), 1);

  // Options given on the command line leave the stored ones unread.
  EXPECT_EQ(Tags({"--code", "10", "128", "128", "--form", "0"}).err, "");
  EXPECT_EQ(Tags({"--mode", "0", "a.gif"}).err, "");
}

TEST_F(VimboTags, HelpAndVersion) {
  const Result version = Tags({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // VIMBO_VERSION is a string literal set outside this source and joined to its neighbours at
  // compile time, so the test follows the built version.
  EXPECT_EQ(version.out, "vimbo-tags " VIMBO_VERSION "\n");
  const Result help = Tags({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part : {"--files-from", "<font color=\"#0A8080\">", "bgcolor=\"#0A8080\"",
                           "<A HREF=\"../pic.gif\">", "Vimbo.ini", "CR LF", "Exit status",
                           "--css FORM", "rgb-legacy", "var=NAME", "--contrast FG BG", "--pick"}) {
    EXPECT_TRUE(help.out.contains(part)) << part;
  }
}

TEST_F(VimboTags, NoPictureGivesNothing) {
  Put("notes.txt", "text");
  // Only notes.txt exists. The other two get the same message because the suffix alone decides
  // here, and .png is not among the three kinds taken without --html5.
  const Result run = Tags({"notes.txt", "gone.html", "logo.png"});
  EXPECT_EQ(run.exitCode, 1);
  // Not even the CR LF that would start a tag.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "vimbo-tags: 'notes.txt': passed over: not a JPEG, GIF or BMP name\n"
            "vimbo-tags: 'gone.html': passed over: not a JPEG, GIF or BMP name\n"
            "vimbo-tags: 'logo.png': passed over: not a JPEG, GIF or BMP name\n");
}

TEST_F(VimboTags, PrintsTheColourCopyText) {
  // Each component becomes two capital hex digits, with a leading zero where needed: 9, 16, 15
  // gives 09100F. The first and last cases name no form and nothing is stored, so they get form 0,
  // the quoted code.
  const struct {
    QStringList args;
    QByteArray out;
  } cases[] = {
      {{"--code", "10", "128", "128"}, "\"#0A8080\""},
      {{"--code", "255", "255", "255", "--form", "3"}, "<font color=\"#FFFFFF\">"},
      {{"--form", "1", "--code", "128", "128", "128"}, "color=\"#808080\""},
      {{"--code", "9", "16", "15", "--form", "2"}, "bgcolor=\"#09100F\""},
      {{"--code", "0", "0", "000"}, "\"#000000\""},
  };
  for (const auto& c : cases) {
    const Result run = Tags(c.args);
    EXPECT_EQ(run.exitCode, 0);
    // Compared whole: these forms end without a line break, ready to paste into a page.
    EXPECT_EQ(run.out, c.out) << c.args.join(' ').toStdString();
  }
}

TEST_F(VimboTags, WithoutFormTheStoredOneCounts) {
  const QStringList args = {"--code", "10", "128", "128"};
  Store("[VimboColor]\nColorMode=1\n");
  EXPECT_EQ(Tags(args).out, "color=\"#0A8080\"");
  Store("[VimboColor]\nColorMode=3\n");
  EXPECT_EQ(Tags(args).out, "<font color=\"#0A8080\">");
  // No such form: the copy buffer keeps its first text.
  Store("[VimboColor]\nColorMode=4\n");
  // Not the default form: a stored value outside the four leads to the fixed text, unlike a
  // missing one.
  EXPECT_EQ(Tags(args).out, "Text1\r\n");
  Store("[VimboColor]\nColorMode=01\n");
  // The stored value is matched as written, so 01 does not count as form 1.
  EXPECT_EQ(Tags(args).out, "Text1\r\n");
}

TEST_F(VimboTags, BadArgumentsGetOneLineAndStatusTwo) {
  Put("a.gif", fixtures::Gif(640, 480));
  // The first row is a run with no arguments at all. Others sit just past a limit: 256 after 255,
  // five or seven hex digits where three or six are taken, a variable name that begins with a
  // digit, and one with a semicolon, which would end the declaration early.
  const QStringList cases[] = {
      {},
      {"--mode", "0"},
      {"--mode", "4", "a.gif"},
      {"--mode", "01", "a.gif"},
      {"--mode"},
      {"--bogus", "a.gif"},
      {"--code", "256", "0", "0"},
      {"--code", "-1", "0", "0"},
      {"--code", "a", "0", "0"},
      {"--code", "1.5", "0", "0"},
      {"--code", "1", "2"},
      {"--code", "1", "2", "3", "a.gif"},
      {"--code", "1", "2", "3", "--form", "4"},
      {"--code", "1", "2", "3", "--mode", "1"},
      {"--form", "1", "a.gif"},
      {"--code", "#0a808", "--css", "hex"},
      {"--code", "#0a80800"},
      {"--code", "0x0a8080"},
      {"--code", "1", "2", "3", "--css", "HEX"},
      {"--code", "1", "2", "3", "--css", "var=9a"},
      {"--code", "1", "2", "3", "--css", "var="},
      {"--code", "1", "2", "3", "--css", "var=a;b"},
      {"--code", "1", "2", "3", "--css"},
      {"--code", "1", "2", "3", "--css", "hex", "--form", "1"},
      {"--css", "hex", "a.gif"},
      {"--contrast", "#000"},
      {"--contrast", "#000", "#ggg"},
      {"--contrast", "#000", "#fff", "--code", "1", "2", "3"},
      {"--pick", "--code", "1", "2", "3"},
      {"--pick", "a.gif"},
      {"--pick", "--mode", "1"},
  };
  for (const QStringList& args : cases) {
    const Result run = Tags(args);
    EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_EQ(run.out, "") << args.join(' ').toStdString();
    EXPECT_TRUE(run.err.startsWith("vimbo-tags: ")) << run.err.toStdString();
    // Rows with more than one mistake are still answered with a single message.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    // What was wrong, and where to read more: not the whole usage again.
    EXPECT_TRUE(run.err.endsWith("; see vimbo-tags --help\n")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("usage")) << run.err.toStdString();
  }
  // The loop checks the shape of the messages; these three check the exact words, including that
  // the wrong value is quoted back.
  EXPECT_EQ(Tags({"--frob", "a.gif"}).err,
            "vimbo-tags: unknown option '--frob'; see vimbo-tags --help\n");
  EXPECT_EQ(Tags({"--mode", "4", "a.gif"}).err,
            "vimbo-tags: --mode must be 0, 1, 2 or 3, not '4'; see vimbo-tags --help\n");
  EXPECT_EQ(Tags({"--code", "#12", "--css", "hex"}).err,
            "vimbo-tags: --code takes a colour code such as #0a8080, 0A8080 or #0a8, not '#12'; "
            "see vimbo-tags --help\n");
}

TEST_F(VimboTags, PrintsTheStyleSheetForms) {
  // The short form needs both digits of each pair alike: ff8800 becomes f80, but ff8801 stays
  // long. For hsl, the hue is 60 * 136 / 255 = 32, and the lightness is half of 255 + 0, thus 50%.
  // Style sheet forms end in a line feed, the --form ones do not.
  const struct {
    QStringList args;
    QByteArray out;
  } cases[] = {
      {{"--code", "255", "136", "0", "--css", "hex"}, "#ff8800\n"},
      {{"--code", "255", "136", "0", "--css", "short"}, "#f80\n"},
      {{"--code", "255", "136", "1", "--css", "short"}, "#ff8801\n"},
      {{"--code", "255", "136", "0", "--css", "bare"}, "ff8800\n"},
      {{"--code", "255", "136", "0", "--css", "rgb"}, "rgb(255 136 0)\n"},
      {{"--code", "255", "136", "0", "--css", "rgb-legacy"}, "rgb(255, 136, 0)\n"},
      {{"--code", "255", "136", "0", "--css", "hsl"}, "hsl(32 100% 50%)\n"},
      {{"--css", "var=brand", "--code", "255", "136", "0"}, "--brand: #ff8800;\n"},
      // A code in place of the components, in each of its spellings.
      {{"--code", "#0a8080", "--css", "rgb"}, "rgb(10 128 128)\n"},
      {{"--code", "#0A8080", "--css", "hex"}, "#0a8080\n"},
      {{"--code", "0a8080", "--css", "bare"}, "0a8080\n"},
      {{"--code", "#0a8", "--css", "hex"}, "#00aa88\n"},
      {{"--code", "808080", "--css", "rgb"}, "rgb(128 128 128)\n"},
      {{"--code", "123", "--css", "hex"}, "#112233\n"},  // one argument: a short code
      // The design's forms take a code too, and stay byte for byte as they were.
      {{"--code", "#0a8080", "--form", "1"}, "color=\"#0A8080\""},
      {{"--code", "0a8"}, "\"#00AA88\""},
  };
  for (const auto& c : cases) {
    const Result run = Tags(c.args);
    EXPECT_EQ(run.exitCode, 0) << c.args.join(' ').toStdString();
    EXPECT_EQ(run.out, c.out) << c.args.join(' ').toStdString();
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(VimboTags, ContrastGivesTheRatioAndTheVerdicts) {
  const Result run = Tags({"--contrast", "#777777", "#ffffff"});
  EXPECT_EQ(run.exitCode, 0);
  // The ratio 4.48 lies just under 4.5, so of the four verdicts only the limit of 3 is met.
  EXPECT_EQ(run.out,
            "contrast 4.48:1\n"
            "AA normal text (4.5):  fail\n"
            "AA large text (3):     pass\n"
            "AAA normal text (7):   fail\n"
            "AAA large text (4.5):  fail\n");
  // Black and white give (1 + 0.05) / (0 + 0.05) = 21, the largest ratio there is, and swapping
  // the two colours changes nothing. Equal colours give 1, the smallest.
  const struct {
    QString fg, bg;
    QByteArray first;
    QByteArray aaNormal;
  } cases[] = {
      {"#000", "#fff", "contrast 21.00:1\n", "pass"},
      {"FFFFFF", "000000", "contrast 21.00:1\n", "pass"},
      {"#767676", "#FFF", "contrast 4.54:1\n", "pass"},
      {"#168484", "#fff", "contrast 4.49:1\n", "fail"},  // 4.4989: not shown as 4.50
      {"#fff", "#fff", "contrast 1.00:1\n", "fail"},
  };
  for (const auto& c : cases) {
    const Result pair = Tags({"--contrast", c.fg, c.bg});
    EXPECT_EQ(pair.exitCode, 0);
    EXPECT_TRUE(pair.out.startsWith(c.first)) << pair.out.toStdString();
    // The limit in brackets keeps this from matching the AAA line for normal text, which has 7
    // there.
    EXPECT_TRUE(pair.out.contains("AA normal text (4.5):  " + c.aaNormal + "\n"))
        << pair.out.toStdString();
  }
}

TEST_F(VimboTags, PickWithoutADesktopSaysSoAndPrintsNothing) {
  // Starts from the test's own environment so that the settings stay apart, then drops the three
  // variables that could point to a desktop.
  QProcessEnvironment env = Environment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("XDG_SESSION_TYPE");
  const Result run = Tags({"--pick", "--css", "hex"}, env);
  // Status 1, not 2: the options are valid together, and it is the picking that fails.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "vimbo-tags: cannot pick a colour: no desktop to pick from: neither WAYLAND_DISPLAY "
            "nor DISPLAY is set\n");
}

}  // namespace
