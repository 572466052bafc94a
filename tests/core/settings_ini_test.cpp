/*
 * Checks that IniFile reads and writes settings as QSettings does, from bytes held in the tests,
 * with no file on disk. Text goes in through Parse and is looked up by section and key; changes go
 * in through SetValue and come out through Serialize, whose exact bytes are compared. Tables drive
 * most of the tests, with ValueIn as the short way from bytes to one value. Later tests cover
 * damaged section headers and texts that must survive being written and read back.
 */
#include "core/settings_ini.h"

#include <gtest/gtest.h>

namespace vimbo {
namespace {

// Parses the bytes afresh on each call. A missing key becomes "<nothing>", so a table can tell it
// from a key that is there with an empty value.
Text ValueIn(std::string_view bytes, TextView key, TextView section = u"VimboColor") {
  return IniFile::Parse(bytes).Value(section, key).value_or(u"<nothing>");
}

// A file as QSettings (Qt 6.4) wrote it, key by key, for these texts.
constexpr std::string_view kWrittenByQt =
    "[General]\ntop=v\n\n[%General]\ng=v\n\n[Other%20Sec]\nKey%3Bx=v\n\n[VimboColor]\n"
    "ColorMode=2\nK00=0\nK01=\" 1\"\nK02=\"1 \"\nK03=\nK04=01\nK05=\"a,b\"\n"
    "K06=\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xA8\xEF\xBE\x9A\xEF\xBD\xB8\xEF\xBE\x84\xEF\xBE\x98"
    "\xE5\x90\x8D/\nK07=\\\"x\\\"\nK08=@@x\nK09=\"a;b\"\nK10=\"a=b\"\nK11=back\\\\slash\n"
    "K12=tab\\there\nK13=nl\\nx\nK14=\\x1\\x63\nK15=#h\nK16=[s]\nK17=x\\\"\nK18=\"  \"\n"
    "K19=\xC3\xA9\nK21=\"a#b;c\"\n";

// One row serves both directions: the form is what the writer must produce for the text, and the
// text is what the reader must find under the key.
struct Written {
  const char16_t* key;
  Text text;
  std::string_view form;  // as QSettings wrote it
};

// The keys match the K lines of kWrittenByQt, so a new row needs its line there too. K14 shows why
// a plain letter is sometimes escaped: after \x1 a bare c would read as one more hex digit, giving
// \x1c, so it is written \x63.
const Written kTexts[] = {
    {u"K00", u"0", "0"},
    {u"K01", u" 1", "\" 1\""},
    {u"K02", u"1 ", "\"1 \""},
    {u"K03", u"", ""},
    {u"K04", u"01", "01"},
    {u"K05", u"a,b", "\"a,b\""},
    {u"K06", u"ﾃﾞｨﾚｸﾄﾘ名/",
     "\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xA8\xEF\xBE\x9A\xEF\xBD\xB8\xEF\xBE\x84\xEF\xBE\x98\xE5\x90"
     "\x8D/"},
    {u"K07", u"\"x\"", "\\\"x\\\""},
    {u"K08", u"@x", "@@x"},
    {u"K09", u"a;b", "\"a;b\""},
    {u"K10", u"a=b", "\"a=b\""},
    {u"K11", u"back\\slash", "back\\\\slash"},
    {u"K12", u"tab\there", "tab\\there"},
    {u"K13", u"nl\nx", "nl\\nx"},
    {u"K14",
     u"\x01"
     u"c",
     "\\x1\\x63"},
    {u"K15", u"#h", "#h"},
    {u"K16", u"[s]", "[s]"},
    {u"K17", u"x\"", "x\\\""},
    {u"K18", u"  ", "\"  \""},
    {u"K19", u"é", "\xC3\xA9"},
    {u"K21", u"a#b;c", "\"a#b;c\""},
};

TEST(SettingsIni, ReadsWhatQSettingsWroteAndWritesItTheSameWay) {
  const IniFile file = IniFile::Parse(kWrittenByQt);
  EXPECT_EQ(file.Value(u"VimboColor", u"ColorMode"), u"2");
  for (const Written& w : kTexts) {
    EXPECT_EQ(file.Value(u"VimboColor", w.key), w.text) << ToUtf8(w.key);
    EXPECT_EQ(IniEscapedValue(w.text), w.form) << ToUtf8(w.key);
  }
  // Section and key names use percent escapes, unlike values: %20 is the space and %3B the
  // semicolon.
  EXPECT_EQ(file.Value(u"Other Sec", u"Key;x"), u"v");
  EXPECT_EQ(file.Value(u"General", u"top"), u"v");
  EXPECT_FALSE(file.Value(u"VimboColor", u"IMGMode").has_value());
  EXPECT_FALSE(file.Value(u"Vimbocolor", u"ColorMode").has_value());  // names are exact
}

TEST(SettingsIni, HandWrittenForms) {
  struct Case {
    std::string_view bytes;
    Text value;  // of key A in [VimboColor]
  };
  const Case cases[] = {
      {"; note\n# note\n[VimboColor]\nA=1\n", u"1"},
      {"\xEF\xBB\xBF[VimboColor]\r\nA=1\r\nB=2\r\n", u"1"},
      {"[VimboColor]\rA=1\r", u"1"},
      {"  [ VimboColor ]  junk\n  A  =  x  y  \n", u"x  y"},
      {"[VimboColor]\n\tA\t=\t1\t\n", u"1"},
      {"[VimboColor]\nA=1 ; a comment\n", u"1"},
      {"[VimboColor]\nA=;1\n", u""},
      {"[VimboColor]\nA=x\"b c\"d\n", u"xb cd"},
      {"[VimboColor]\nA=\\x41\\101z\\q\n", u"AAzq"},
      {"[VimboColor]\nA=a\\\n  b\n", u"ab"},
      {"[VimboColor]\nA=a\\\\\nB=b\n", u"a\\"},
      {"[VimboColor]\nA=a\\", u"a"},
      {"[VimboColor]\nA=a\\\\\\\nb\n", u"a\\b"},
      {"[VimboColor]\nA=a \\ \\\n\nb\n", u"a b"},
      {"[VimboColor]\nA=a\\\n\\\n\\\nb\n", u"ab"},
      {"[VimboColor]\nA=1,2\n", u""},  // a list
      {"[VimboColor]\nA=@ByteArray(3)\n", u"3"},
      {"[VimboColor]\nA=@Variant(\\0\\0\\0\\x7f)\n", u"<nothing>"},
      {"[VimboColor]\nA=@Invalid()\n", u"<nothing>"},
      {"[VimboColor]\nA=@x(\n", u"@x("},
      {"[VimboColor]\nA=1\n[Other]\nA=2\n", u"1"},
      {"[VimboColor]\nA=1\nA=2\n[VimboColor]\nA=3\n", u"3"},
      {"[Vimbo%43olor]\n%41=4\n", u"4"},
      {"[VimboColor]\nno equals sign\n=5\nA=6\n", u"6"},
      {"[VimboColor]\nA=\xFF\xFE\n", u"\uFFFD\uFFFD"},
      {"[VimboColor]\nA=\\xffffff\n", u""},
      {"A=1\n", u"<nothing>"},
      {"", u"<nothing>"},
      {"[VimboColor]\nA=3\n[unended\n", u"3"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueIn(c.bytes, u"A"), c.value) << c.bytes;
}

TEST(SettingsIni, ASetValueReplacesItsKeyAndKeepsEverythingElse) {
  // ColorMode stands in two sections of the same name, and top comes before any header. The
  // expected output has one [VimboColor], with ColorMode in its first place, and puts top under
  // [General].
  IniFile file = IniFile::Parse(
      "; dropped\ntop=1\n[Other]\nk = \"a, b\"\n[VimboColor]\nColorMode=1\n"
      "IMGMode=2\n[VimboColor]\nColorMode=3\n");
  // The leading space makes the writer quote the value; unquoted, it would be trimmed off on
  // reading, as the blanks around A are in HandWrittenForms.
  file.SetValue(u"VimboColor", u"ColorMode", u" 2");
  EXPECT_EQ(
      file.Serialize(),
      "[General]\ntop=1\n\n[Other]\nk=\"a, b\"\n\n[VimboColor]\nColorMode=\" 2\"\nIMGMode=2\n");
  EXPECT_EQ(ValueIn(file.Serialize(), u"ColorMode"), u" 2");

  // Starting from nothing, the section is created by the first SetValue and the keys keep the
  // order in which they were set.
  IniFile empty;
  empty.SetValue(u"VimboColor", u"ColorMode", u"2");
  empty.SetValue(u"VimboColor", u"IMGMode", u"1");
  EXPECT_EQ(empty.Serialize(), "[VimboColor]\nColorMode=2\nIMGMode=1\n");
}

// A header that lacks its closing bracket (the line ends first, at its end
// or at a ; outside quotes) still opens a section, named by the rest of its
// line, as QSettings (Qt 6.4) reads it: nothing before or after it is lost.
TEST(SettingsIni, ADamagedHeaderCostsNoOtherSetting) {
  struct Case {
    std::string_view bytes;
    TextView section;
    TextView key;
    Text value;
  };
  // The broken header stands between two [VimboColor] sections, so the cases can look for settings
  // on both sides of it as well as its own.
  constexpr std::string_view kFile =
      "[VimboColor]\nIMGMode=1\n[Broken\nk=v\n[Other]\nx=1\n[VimboColor]\nColorMode=2\n";
  // [Br;x] is cut at the semicolon and opens Br, so looking up Br;x finds nothing. Quotes or a
  // backslash protect the semicolon, but they stay in the name as written.
  const Case cases[] = {
      {kFile, u"VimboColor", u"IMGMode", u"1"},
      {kFile, u"VimboColor", u"ColorMode", u"2"},
      {kFile, u"Broken", u"k", u"v"},
      {kFile, u"Other", u"x", u"1"},
      {"[VimboColor\nColorMode=3\n", u"VimboColor", u"ColorMode", u"3"},
      {"[ Bro ken  \nk=v\n", u"Bro ken", u"k", u"v"},
      {"[Bro%20ken\nk=v\n", u"Bro ken", u"k", u"v"},
      {"[Br;x]\nk=v\n", u"Br", u"k", u"v"},
      {"[Br;x]\nk=v\n", u"Br;x", u"k", u"<nothing>"},
      {"[a=b\nk=v\n", u"a=b", u"k", u"v"},
      {"[\"a;b\"]\nk=v\n", u"\"a;b\"", u"k", u"v"},
      {"[a\\;b]\nk=v\n", u"a\\;b", u"k", u"v"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueIn(c.bytes, c.key, c.section), c.value) << c.bytes;
  }
}

// A write keeps every section and key that it does not change, the damaged
// header's line as it stood and what follows it included.
TEST(SettingsIni, ASetValueKeepsADamagedFileWhole) {
  IniFile file = IniFile::Parse(
      "[VimboColor]\nIMGMode=1\n[Broken;x\nk=v\n[Other]\nx=1\n[VimboColor\nColorMode=2\n");
  // The key is replaced where it already stands, under the unclosed header at the end, and not
  // added to the intact [VimboColor] at the top.
  file.SetValue(u"VimboColor", u"ColorMode", u"3");
  // The line [Broken;x is the section Broken, so the new key joins it after k and no second header
  // is written.
  file.SetValue(u"Broken", u"n", u"4");
  const std::string bytes = file.Serialize();
  EXPECT_EQ(bytes,
            "[VimboColor]\nIMGMode=1\n\n[Broken;x\nk=v\nn=4\n\n[Other]\nx=1\n\n"
            "[VimboColor\nColorMode=3\n");
  // Reading the output and writing it again must change nothing, or a damaged file would drift a
  // little with every save.
  EXPECT_EQ(IniFile::Parse(bytes).Serialize(), bytes);
}

TEST(SettingsIni, EveryTextComesBackExactly) {
  // Some literals are split because a C++ hex escape takes in all the hex digits that follow it:
  // "\x01f" would be one character. The same pairs test the writer, which must keep an escape
  // apart from a following f, 0 or a.
  const Text texts[] = {u"",
                        u"@",
                        u"@@",
                        u"@Invalid()",
                        u"@ByteArray(x)",
                        u"\"",
                        u"\\",
                        u"\\\\n",
                        u";",
                        u",",
                        u" ",
                        u"\t x \t",
                        u"a\x01"
                        u"f",
                        u"\x7F"
                        u"0",
                        u"\r\n",
                        Text(1, u'\0') + u"1",
                        u"名前",
                        u"\U0001F600",
                        Text(1, char16_t(0xD800)) + u"x",
                        u"[x]",
                        u"a=b",
                        u"#",
                        u"\x1F"
                        u"abc"};
  for (const Text& text : texts) {
    IniFile file;
    file.SetValue(u"VimboColor", u"K", text);
    const std::string bytes = file.Serialize();
    // An unpaired surrogate cannot be written in UTF-8: it comes back as U+FFFD.
    Text want = text;
    // Only the lone 0xD800 in the table is changed; the surrogates of U+1F600 are 0xD83D and
    // 0xDE00, so that pair must come back intact.
    for (char16_t& c : want) {
      if (c == 0xD800) c = 0xFFFD;
    }
    EXPECT_EQ(ValueIn(bytes, u"K"), want) << bytes;
  }
}

}  // namespace
}  // namespace vimbo
