#include "core/settings_ini.h"

#include <algorithm>

namespace vimbo {
namespace {

// The lines before any section header belong to the file's top level,
// which Qt writes as [General].
constexpr std::string_view kTopLevel = "General";
// Escaped characters are kept below this, as Qt keeps them in one UTF-16
// unit; larger escapes give nothing.
constexpr unsigned long kEscapeMax = 0xFFFF;

// Line breaks do not count, as Lines has cut them away before. The blank test in IniEscapedValue
// names the same four characters and has to stay in step with this one.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The result is a view into the caller's bytes and is valid only as long as they are.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Where the line of a section header ends as QSettings reads it: at a ;
// outside quotes, a backslash taking the character after it along.
std::size_t HeaderEnd(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == ';' && !quoted) {
      return i;
    }
  }
  return line.size();
}

// A value whose line ends in an odd number of backslashes goes on on the
// next line: the last backslash goes, blanks around each piece do not
// count. n moves to the last line taken. The run of backslashes ending at
// each byte is kept beside the value, so that every step looks at the end
// alone and joining many lines costs no more than reading them.
std::string JoinedValue(std::string_view first, const std::vector<std::string_view>& lines,
                        std::size_t& n) {
  std::size_t trailing = 0;
  while (trailing < first.size() && first[first.size() - 1 - trailing] == '\\') ++trailing;
  if (trailing % 2 == 0) return std::string(first);

  std::string value;
  std::vector<std::size_t> runs;  // runs[i]: the backslashes ending at value[i]
  auto append = [&](std::string_view piece) {
    for (char c : piece) {
      runs.push_back(c == '\\' ? (runs.empty() ? 0 : runs.back()) + 1 : 0);
      value += c;
    }
  };
  auto drop = [&] {
    value.pop_back();
    runs.pop_back();
  };
  append(first);
  for (;;) {
    while (!value.empty() && IsBlank(value.back())) drop();
    if (runs.empty() || runs.back() % 2 == 0) return value;
    drop();
    if (n + 1 < lines.size()) append(Trimmed(lines[++n]));
  }
}

// Splits the bytes into lines at LF, CR or CR LF.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    lines.push_back(bytes.substr(start, i - start));
    // CR LF is one break: for "a\r\nb" the CR ends "a", the LF is stepped over here, and the next
    // line starts at "b".
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a break still counts, while a break at the very end adds no empty line.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// One element of a value being read: its UTF-8 bytes, with blanks outside
// quotes held back until something follows them.
struct Element {
  std::string bytes;
  std::string blanks;
  bool started = false;

  // Held blanks go in only between two parts, so leading ones are never kept and trailing ones are
  // left behind by Finish. An empty argument still marks the element as started and releases the
  // blanks.
  void Add(std::string_view more) {
    if (started) bytes += blanks;
    blanks.clear();
    bytes += more;
    started = true;
  }
  void AddBlank(char c) {
    if (started) blanks += c;
  }
  Text Finish() const { return FromUtf8(bytes); }
};

// The stored-type forms of a text that begins with @.
std::optional<Text> StoredType(const Text& text) {
  if (text.empty() || text[0] != u'@') return text;
  // This test comes before the named types, so that an escaped text such as "@@String(x)" reads as
  // "@String(x)" and not as "x".
  if (text.starts_with(u"@@")) return text.substr(1);
  for (const TextView type : {TextView(u"@ByteArray("), TextView(u"@String(")}) {
    if (text.starts_with(type) && text.ends_with(u')')) {
      // Cuts off the prefix and the closing bracket: "@ByteArray(abc)" has 15 units and its prefix
      // 11, which leaves the 3 of "abc".
      return text.substr(type.size(), text.size() - type.size() - 1);
    }
  }
  // @Type(...): a value of some other type, no text.
  const std::size_t open = text.find(u'(');
  // Only ASCII letters between @ and the bracket make a type name, and open > 1 asks for at least
  // one. Anything else, "@(x)" for instance, is ordinary text and is returned whole.
  if (open != Text::npos && open > 1 && text.ends_with(u')') &&
      std::all_of(
          text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(open),
          [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); })) {
    return std::nullopt;
  }
  return text;
}

void AppendUnit(std::string& out, unsigned long unit) {
  out += ToUtf8(Text(1, static_cast<char16_t>(unit)));
}

// Escapes everything that could disturb a line's structure, such as blanks, "=", "]" and "%"
// itself. "a b" becomes "a%20b", and U+20AC becomes "%U20AC"; IniUnescapedName turns both back.
std::string EscapedName(TextView name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t c : name) {
    const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                       (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c < 0x100) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += "%U";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  return out;
}

}  // namespace

Text IniUnescapedName(std::string_view raw) {
  Text out;
  std::string run;  // plain bytes, decoded as UTF-8
  // Plain bytes are gathered so that a UTF-8 sequence of several bytes is decoded whole; they must
  // be flushed before each escape is appended to keep the order.
  auto flush = [&] {
    out += FromUtf8(run);
    run.clear();
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 5 < raw.size() && raw[i + 1] == 'U' &&
        HexDigitValue(raw[i + 2]) >= 0 && HexDigitValue(raw[i + 3]) >= 0 &&
        HexDigitValue(raw[i + 4]) >= 0 && HexDigitValue(raw[i + 5]) >= 0) {
      flush();
      out +=
          static_cast<char16_t>(HexDigitValue(raw[i + 2]) << 12 | HexDigitValue(raw[i + 3]) << 8 |
                                HexDigitValue(raw[i + 4]) << 4 | HexDigitValue(raw[i + 5]));
      // Together with the loop's own step this passes all six characters of the escape. A %
      // without enough hex digits after it falls to the last branch and stands for itself.
      i += 5;
    } else if (raw[i] == '%' && i + 2 < raw.size() && HexDigitValue(raw[i + 1]) >= 0 &&
               HexDigitValue(raw[i + 2]) >= 0) {
      flush();
      // The two digits give a UTF-16 unit and not a UTF-8 byte: "%E9" is U+00E9 by itself.
      out += static_cast<char16_t>(HexDigitValue(raw[i + 1]) << 4 | HexDigitValue(raw[i + 2]));
      i += 2;
    } else {
      run += raw[i];
    }
  }
  flush();
  return out;
}

// Reads the value in one pass, with backslash escapes tested before the quoted state because they
// work inside quotes too. An unclosed quote simply runs to the end of the value.
std::optional<Text> IniUnescapedValue(std::string_view raw) {
  std::vector<Text> list;
  Element element;
  bool quoted = false;
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
      // Adding nothing marks the element as started, so blanks between a word and a quoted part
      // survive: a "b" reads as "a b".
      element.Add("");
      ++i;
    } else if (c == '\\') {
      ++i;
      if (i == raw.size()) break;
      const char e = raw[i++];
      switch (e) {
        case 'a':
          element.Add("\a");
          break;
        case 'b':
          element.Add("\b");
          break;
        case 'f':
          element.Add("\f");
          break;
        case 'n':
          element.Add("\n");
          break;
        case 'r':
          element.Add("\r");
          break;
        case 't':
          element.Add("\t");
          break;
        case 'v':
          element.Add("\v");
          break;
        case 'x': {
          unsigned long value = 0;
          while (i < raw.size() && HexDigitValue(raw[i]) >= 0) {
            // The limit holds an oversized number at one above kEscapeMax however many digits
            // follow, so it can neither overflow nor wrap back into the valid range.
            value = std::min(value * 16 + static_cast<unsigned long>(HexDigitValue(raw[i++])),
                             kEscapeMax + 1);
          }
          std::string unit;
          if (value <= kEscapeMax) AppendUnit(unit, value);
          element.Add(unit);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            unsigned long value = static_cast<unsigned long>(e - '0');
            // Takes as many octal digits as there are: \101 runs through 1, 8 and 65, which is
            // "A".
            while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7') {
              value =
                  std::min(value * 8 + static_cast<unsigned long>(raw[i++] - '0'), kEscapeMax + 1);
            }
            std::string unit;
            if (value <= kEscapeMax) AppendUnit(unit, value);
            element.Add(unit);
          } else {
            // \" \' \? \\ and any other character stand for themselves.
            element.Add(std::string_view(&raw[i - 1], 1));
          }
      }
    } else if (quoted) {
      element.Add(std::string_view(&raw[i++], 1));
    } else if (c == ';') {
      break;
    } else if (c == ',') {
      list.push_back(element.Finish());
      element = Element();
      ++i;
    } else if (IsBlank(c)) {
      element.AddBlank(c);
      ++i;
    } else {
      element.Add(std::string_view(&raw[i++], 1));
    }
  }
  // One comma outside quotes is enough to make a list, so even the elements already read are given
  // up for the empty text.
  if (!list.empty()) return Text();
  return StoredType(element.Finish());
}

std::string IniEscapedValue(TextView text) {
  Text value(text);
  // Doubling a leading @ keeps the text from being taken for a stored type; StoredType removes one
  // again.
  if (!value.empty() && value[0] == u'@') value.insert(0, 1, u'@');
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
  // Unquoted, outer blanks would be trimmed, a semicolon would start a comment and a comma would
  // make a list.
  const bool quote = (!value.empty() && (blank(value.front()) || blank(value.back()))) ||
                     value.find_first_of(u";,=") != Text::npos;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  if (quote) out += '"';
  bool afterHexEscape = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    // The range test must come before the narrowing cast, which could turn a unit such as U+0141
    // into "A".
    const bool hexDigit = c < 0x80 && HexDigitValue(static_cast<char>(c)) >= 0;
    const char* named = nullptr;
    switch (c) {
      case u'"':
        named = "\\\"";
        break;
      case u'\\':
        named = "\\\\";
        break;
      case u'\a':
        named = "\\a";
        break;
      case u'\b':
        named = "\\b";
        break;
      case u'\f':
        named = "\\f";
        break;
      case u'\n':
        named = "\\n";
        break;
      case u'\r':
        named = "\\r";
        break;
      case u'\t':
        named = "\\t";
        break;
      case u'\v':
        named = "\\v";
        break;
      default:
        break;
    }
    if (named) {
      out += named;
      // U+0001 followed by "A" is written as \x1\x41, because \x1A would read back as one
      // character. The flag stays set through a run of hex digits and falls at the first character
      // written otherwise.
      afterHexEscape = false;
    } else if (c < 0x20 || c == 0x7F || (afterHexEscape && hexDigit)) {
      // A hex escape runs on over hex digits: one that follows is escaped too.
      out += "\\x";
      if (c >= 0x10) out += kHex[c >> 4];
      out += kHex[c & 0xF];
      afterHexEscape = true;
    } else {
      // A surrogate pair goes out whole, as one character's UTF-8.
      std::size_t length = 1;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
          value[i + 1] <= 0xDFFF) {
        length = 2;
      }
      out += ToUtf8(TextView(value).substr(i, length));
      i += length - 1;
      afterHexEscape = false;
    }
  }
  if (quote) out += '"';
  return out;
}

IniFile IniFile::Parse(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  IniFile file;
  file.sections_.push_back({std::string(kTopLevel), {}, {}});
  const std::vector<std::string_view> lines = Lines(bytes);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = Trimmed(lines[n]);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const std::string_view header = line.substr(0, HeaderEnd(line));
      const std::size_t close = header.find(']');
      if (close != std::string_view::npos) {
        file.sections_.push_back({std::string(Trimmed(header.substr(1, close - 1))), {}, {}});
      } else {
        file.sections_.push_back({std::string(Trimmed(header.substr(1))), {}, std::string(line)});
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, equals));
    std::string value = JoinedValue(Trimmed(line.substr(equals + 1)), lines, n);
    if (key.empty()) continue;
    file.sections_.back().entries.push_back({std::string(key), std::move(value)});
  }
  return file;
}

std::optional<Text> IniFile::Value(TextView section, TextView key) const {
  std::optional<Text> found;
  bool stored = false;
  for (const Section& s : sections_) {
    if (IniUnescapedName(s.name) != section) continue;
    for (const Entry& e : s.entries) {
      if (IniUnescapedName(e.key) != key) continue;
      // A later entry replaces the result even when it yields no text, so a value of another type
      // hides an earlier readable one.
      found = IniUnescapedValue(e.value);
      stored = true;
    }
  }
  return stored ? found : std::nullopt;
}

void IniFile::SetValue(TextView section, TextView key, TextView text) {
  Entry* stored = nullptr;
  Section* home = nullptr;
  for (Section& s : sections_) {
    if (IniUnescapedName(s.name) != section) continue;
    if (home == nullptr) home = &s;
    // The first place of the key keeps it; every other goes.
    std::erase_if(s.entries, [&](Entry& e) {
      if (IniUnescapedName(e.key) != key) return false;
      if (stored != nullptr) return true;
      stored = &e;
      return false;
    });
  }
  if (stored != nullptr) {
    stored->value = IniEscapedValue(text);
    return;
  }
  if (home == nullptr) {
    sections_.push_back({EscapedName(section), {}, {}});
    home = &sections_.back();
  }
  home->entries.push_back({EscapedName(key), IniEscapedValue(text)});
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const Section& s : sections_) {
    if (s.entries.empty()) continue;
    if (!out.empty()) out += '\n';
    out += s.damagedHeader.empty() ? '[' + s.name + ']' : s.damagedHeader;
    out += '\n';
    for (const Entry& e : s.entries) out += e.key + '=' + e.value + '\n';
  }
  return out;
}

}  // namespace vimbo
