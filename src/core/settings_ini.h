// The settings file's text: an INI file in the form Qt's INI settings files
// have, so that files written by earlier versions of the program (through
// QSettings) read the same and files written now read the same there.
//
//   [Section]           section names and keys may hold %XX and %UXXXX escapes
//   [Damaged            a header without its bracket names a section too
//   Key=value           blanks around keys and values do not count
//   ; comment
//
// A value is a text: "..." keeps blanks, ; and , inside it; \" \\ \n \t
// \xHH and octal escapes stand for characters; a ; outside quotes starts a
// comment; a , outside quotes makes a list; a backslash at the end of a line
// goes on on the next. A leading @ marks a stored type: "@@" stands for one
// @, @ByteArray(...) and @String(...) for their text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace vimbo {

class IniFile {
 public:
  // Reads any bytes: lines without "=" are passed over, and a section
  // header whose line ends (at its end or at a ; outside quotes) before a
  // closing bracket names the section by the rest of its line, as QSettings
  // reads it, so that every key after it is still read.
  static IniFile Parse(std::string_view bytes);

  // The text stored under the key of the section; the last one counts when
  // the key stands more than once. A list reads as the empty text, a value
  // of a stored type other than a text reads as nothing stored.
  std::optional<Text> Value(TextView section, TextView key) const;

  // Stores the text under the key, at the key's first place in the file
  // (at the end of the section when it is new), and drops every other
  // value of the key; everything else in the file stays.
  void SetValue(TextView section, TextView key, TextView text);

  // The file's bytes: each section with its keys, sections apart by an
  // empty line, comments dropped. A damaged header stays as it stood: it
  // names the same section when read again.
  std::string Serialize() const;

 private:
  // Names and values as they stand in the file, escapes and quotes kept.
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::string damagedHeader;  // the header's line, when it has no closing bracket
  };

  std::vector<Section> sections_;
};

// A section name or key with its %XX and %UXXXX escapes resolved.
Text IniUnescapedName(std::string_view raw);
// A value's text as IniFile reads it (see IniFile::Value).
std::optional<Text> IniUnescapedValue(std::string_view raw);
// A text written so that IniUnescapedValue gives it back exactly.
std::string IniEscapedValue(TextView text);

}  // namespace vimbo
