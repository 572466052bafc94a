/*
 * Works out the pixel size of an SVG picture from the start tag of its root element, without
 * parsing the rest. ReadSvgHeader runs one SvgReader, which moves a single position forward: past
 * a byte order mark, the prolog and the root's name, then through the attributes, and last turns
 * width, height and viewBox into whole pixels. Bytes come through HeadBytes, which reads blocks on
 * demand and stops at a budget. The first failure fills a Refusal and ends the reading; its kind
 * depends on whether the root has already proved to be svg. NamesSvg is a separate, cheaper look
 * at bytes the caller already holds.
 */
#include "core/svg_header.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vimbo {

namespace {

using Kind = HeaderFault::Kind;

// The start of the source, read a block at a time as far as asked, never
// beyond kSvgHeadBytes. The first block is held in place: most roots lie
// within it, and a file then costs no allocation.
class HeadBytes {
 public:
  // Keeps a reference, so the source must outlive this object and the reader around it.
  explicit HeadBytes(ByteSource& source) : source_(source) {}

  // The byte at offset, or nothing at the end of the source or the budget
  // (spent() tells which).
  std::optional<std::uint8_t> At(std::size_t offset) {
    if (offset < held_) return Data()[offset];
    return Fetch(offset);
  }

  // Stops at the first byte that differs, so a failed match reads no further than needed. A
  // missing byte equals no character: a mark cut off by the end is simply no match.
  bool StartsWith(std::size_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (At(offset + i) != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
  }

  // Whether the budget, rather than the source, ended the bytes.
  bool spent() const { return !ended_; }

 private:
  const std::uint8_t* Data() const { return spilled_ ? more_.data() : first_.data(); }

  std::optional<std::uint8_t> Fetch(std::size_t offset) {
    while (offset >= held_) {
      if (ended_ || held_ >= kSvgHeadBytes) return std::nullopt;
      // The last block shrinks to what is left of the budget, so held_ never passes kSvgHeadBytes.
      const std::size_t want = std::min(kHeaderBlockBytes, kSvgHeadBytes - held_);
      std::span<std::uint8_t> into;
      if (!spilled_ && held_ + want <= first_.size()) {
        into = std::span(first_).subspan(held_, want);
      } else {
        if (!spilled_) {
          // Only the bytes read so far are copied, since the rest of first_ is uninitialized. From
          // here on Data() points into more_, which may move when it grows; At therefore hands out
          // bytes, not pointers.
          more_.assign(first_.begin(), first_.begin() + static_cast<std::ptrdiff_t>(held_));
          spilled_ = true;
        }
        more_.resize(held_ + want);
        into = std::span(more_).subspan(held_, want);
      }
      std::size_t got = source_.ReadAt(held_, into);
      if (got > want) got = 0;  // a source that claims more than it was given
      held_ += got;
      if (spilled_) more_.resize(held_);
      // A short read counts as the end, and the source is not asked again. This also covers the
      // count set to 0 above and keeps the loop from running on without progress.
      if (got < want) ended_ = true;
    }
    return Data()[offset];
  }

  ByteSource& source_;
  std::array<std::uint8_t, kHeaderBlockBytes> first_;  // read up to held_ only
  std::vector<std::uint8_t> more_;  // all bytes held, once beyond the first block
  std::size_t held_ = 0;
  bool spilled_ = false;
  bool ended_ = false;
};

// The four white space characters of XML. A missing byte is none of them, so loops that skip white
// space stop at the end of the bytes.
bool IsSpace(std::optional<std::uint8_t> b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

// The reason views a string literal in every case, so it stays valid after the reader is gone.
struct Refusal {
  Kind kind;
  PictureFormat format;
  std::string_view reason;
};

// The reasons for each side, so that every text is the program's own.
struct SideReasons {
  // The two tables below fill these by position, so a change of order here must be made there too.
  std::string_view notALength, negative, zero, tooSmall, tooLarge, entity;
};
constexpr SideReasons kWidthReasons = {"width is not a length", "negative width",
                                       "width of zero",         "width below half a pixel",
                                       "width too large",       "entity in width"};
constexpr SideReasons kHeightReasons = {"height is not a length", "negative height",
                                        "height of zero",         "height below half a pixel",
                                        "height too large",       "entity in height"};

// Unit names stand in lower case because ReadSide lowers the unit before comparing.
struct UnitReason {
  std::string_view unit, width, height;
};
// Units that need a font, a viewport or a print size to become pixels.
constexpr UnitReason kUnits[] = {
    {"%", "width in %", "height in %"},          {"em", "width in em", "height in em"},
    {"ex", "width in ex", "height in ex"},       {"ch", "width in ch", "height in ch"},
    {"rem", "width in rem", "height in rem"},    {"vw", "width in vw", "height in vw"},
    {"vh", "width in vh", "height in vh"},       {"vmin", "width in vmin", "height in vmin"},
    {"vmax", "width in vmax", "height in vmax"}, {"mm", "width in mm", "height in mm"},
    {"cm", "width in cm", "height in cm"},       {"q", "width in q", "height in q"},
    {"in", "width in in", "height in in"},       {"pt", "width in pt", "height in pt"},
    {"pc", "width in pc", "height in pc"},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as SVG writes it ([+-] digits [. digits] [e [+-] digits]) at the
// start of text: its value and length, or nothing.
std::optional<std::pair<double, std::size_t>> Number(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t digitsFrom = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  bool digits = at > digitsFrom;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fractionFrom = ++at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    // A point needs a digit after it: ".5" is a number, "5." is none.
    if (at == fractionFrom) return std::nullopt;
    digits = true;
  }
  if (!digits) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    // The exponent is looked at ahead of at, which moves only when digits follow. "1e-3px" gives a
    // length of 4 and leaves "px"; "2em" gives a length of 1 and leaves "em".
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponentDigits = exponent;
    while (exponent < text.size() && IsDigit(text[exponent])) ++exponent;
    if (exponent > exponentDigits) at = exponent;  // else the e starts a unit (em, ex)
  }
  // from_chars takes a leading minus but no plus, so the plus is stepped over. text[0] exists
  // because a digit was found.
  const std::size_t from = text[0] == '+' ? 1 : 0;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data() + from, text.data() + at, value, std::chars_format::general);
  // Both readings must end at the same byte. An invalid number fails here too, since from_chars
  // then stops where it began.
  if (end != text.data() + at) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Beyond a double: too small when its exponent is negative, else too large.
    const std::string_view number = text.substr(0, at);
    const std::size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < at && number[e + 1] == '-';
    // from_chars leaves value untouched when out of range, so it is set here: 1e-400 becomes 0 and
    // 1e400 becomes HUGE_VAL, which WholePixels later refuses as too large.
    value = tiny ? 0.0 : HUGE_VAL;
    if (text[0] == '-') value = -value;
  }
  return std::pair(value, at);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(static_cast<std::uint8_t>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsSpace(static_cast<std::uint8_t>(text.back()))) text.remove_suffix(1);
  return text;
}

// A side's length in pixels, or the reason it is none.
struct Side {
  // Counts only while refused is empty.
  double pixels = 0;
  std::string_view refused;
};

// Entities are not resolved, so any & refuses the value. The unit must touch the number: "12PX"
// gives 12 pixels, "12 px" is not a length. The unit is judged before the sign, so "-3mm" is
// refused for its mm.
Side ReadSide(std::string_view value, const SideReasons& reasons, bool width) {
  if (value.find('&') != std::string_view::npos) return {0, reasons.entity};
  value = Trimmed(value);
  const auto number = Number(value);
  if (!number) return {0, reasons.notALength};
  std::string unit(value.substr(number->second));
  for (char& c : unit) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!unit.empty() && unit != "px") {
    for (const UnitReason& known : kUnits) {
      if (unit == known.unit) return {0, width ? known.width : known.height};
    }
    return {0, reasons.notALength};
  }
  const double pixels = number->first;
  if (pixels < 0) return {0, reasons.negative};
  if (pixels == 0) return {0, reasons.zero};
  return {pixels, {}};
}

// Rounded half up to whole pixels.
std::optional<int> WholePixels(double pixels, const SideReasons& reasons, std::string_view& why) {
  const double rounded = std::floor(pixels + 0.5);
  // Tested before the cast, because converting a double outside int's range is undefined. The
  // negated comparison refuses NaN as well as infinity.
  if (!(rounded < static_cast<double>(std::numeric_limits<int>::max()))) {
    why = reasons.tooLarge;
    return std::nullopt;
  }
  // 0.4 rounds to 0 and is refused, 0.5 rounds to 1 and passes.
  if (rounded < 1) {
    why = reasons.tooSmall;
    return std::nullopt;
  }
  return static_cast<int>(rounded);
}

struct ViewBox {
  double width = 0, height = 0;
  std::string_view refused;
};

// min-x, min-y, width, height, apart by white space and/or a comma.
ViewBox ReadViewBox(std::string_view value) {
  if (value.find('&') != std::string_view::npos) return {0, 0, "entity in viewBox"};
  double numbers[4] = {};
  std::string_view rest = Trimmed(value);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // The size before skipping shows whether any separator was there. "0-5 10 10" reads as 0,
      // -5, 10, 10, while ".5.5" fails at its second point. One comma at most is taken; a second
      // one makes Number fail.
      const std::size_t before = rest.size();
      rest = Trimmed(rest);
      if (!rest.empty() && rest.front() == ',') rest = Trimmed(rest.substr(1));
      // Numbers may also touch where the next one starts with a sign.
      if (rest.size() == before && !(rest.size() > 0 && (rest[0] == '-' || rest[0] == '+'))) {
        return {0, 0, "damaged viewBox"};
      }
    }
    const auto number = Number(rest);
    if (!number || !std::isfinite(number->first)) return {0, 0, "damaged viewBox"};
    numbers[i] = number->first;
    rest = rest.substr(number->second);
  }
  if (!Trimmed(rest).empty()) return {0, 0, "damaged viewBox"};
  // Zero and negative sizes are refused here, so Size can divide by either side of the box.
  if (numbers[2] < 0 || numbers[3] < 0) return {0, 0, "negative viewBox size"};
  if (numbers[2] == 0 || numbers[3] == 0) return {0, 0, "viewBox of zero size"};
  return {numbers[2], numbers[3], {}};
}

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

class SvgReader {
 public:
  explicit SvgReader(ByteSource& source) : bytes_(source) {}

  std::optional<PictureHeader> Read(Refusal& refusal) {
    if (bytes_.StartsWith(0, "\xFF\xFE") || bytes_.StartsWith(0, "\xFE\xFF")) {
      return Refuse(refusal, Kind::kNotAPicture, "UTF-16 text is not read");
    }
    if (bytes_.StartsWith(0, "\x1F\x8B")) {
      return Refuse(refusal, Kind::kNotAPicture, "gzip'd (SVGZ) files are not read");
    }
    if (bytes_.StartsWith(0, "\xEF\xBB\xBF")) at_ = 3;
    if (!SkipProlog(refusal)) return std::nullopt;
    return ReadRoot(refusal);
  }

 private:
  // Returns nullopt so that a caller can record the refusal and leave in one statement. Until
  // format_ is set each refusal is kNotAPicture, and kJpeg merely fills the field.
  std::nullopt_t Refuse(Refusal& refusal, Kind kind, std::string_view reason) {
    refusal = {kind, format_.value_or(PictureFormat::kJpeg), reason};
    return std::nullopt;
  }

  // Where the bytes ended while inside something: the end of the source
  // cuts it short, the budget leaves it unread.
  std::nullopt_t Ended(Refusal& refusal, std::string_view cut, std::string_view spent) {
    if (bytes_.spent())
      return Refuse(refusal, format_ ? Kind::kDamaged : Kind::kNotAPicture, spent);
    return Refuse(refusal, format_ ? Kind::kCutShort : Kind::kNotAPicture, cut);
  }

  void SkipSpace() {
    while (IsSpace(bytes_.At(at_))) ++at_;
  }

  // Passes over the bytes up to and with the end mark; false at the end of
  // the bytes.
  bool SkipPast(std::string_view end) {
    // On success at_ stands just after the mark. Every position is tried, so the mark may lie
    // across two blocks.
    for (;; ++at_) {
      if (!bytes_.At(at_)) return false;
      if (bytes_.StartsWith(at_, end)) {
        at_ += end.size();
        return true;
      }
    }
  }

  // A DOCTYPE with its internal subset: quoted texts, comments and
  // declarations passed over to the closing '>'.
  bool SkipDoctype() {
    // In <!DOCTYPE svg [<!ENTITY a "]>">]> the quoted ]> is passed over, the > of the ENTITY is
    // ignored at depth 1, and the last > ends it at depth 0.
    int quote = -1;  // the quote mark of the quoted text the bytes are in
    int depth = 0;
    for (;; ++at_) {
      const std::optional<std::uint8_t> b = bytes_.At(at_);
      if (!b) return false;
      if (quote >= 0) {
        if (*b == quote) quote = -1;
      } else if (b == '"' || b == '\'') {
        quote = *b;
      } else if (bytes_.StartsWith(at_, "<!--")) {
        at_ += 4;
        if (!SkipPast("-->")) return false;
        // SkipPast already stands after the comment and the loop adds one more, so one step back
        // keeps the next byte from being lost. Skipping comments whole also keeps an apostrophe in
        // one from opening a quote.
        --at_;
      } else if (b == '[') {
        ++depth;
      } else if (b == ']') {
        depth = depth > 0 ? depth - 1 : 0;
      } else if (b == '>' && depth == 0) {
        ++at_;
        return true;
      }
    }
  }

  bool SkipProlog(Refusal& refusal) {
    constexpr std::string_view kCut = "the file ends before its root element";
    constexpr std::string_view kSpent = "no root element within the first 64 KiB";
    for (;;) {
      SkipSpace();
      // Ended writes the refusal, then the comma operator yields the false that is returned.
      if (!bytes_.At(at_)) return Ended(refusal, kCut, kSpent), false;
      if (bytes_.StartsWith(at_, "<?")) {
        at_ += 2;
        if (!SkipPast("?>")) return Ended(refusal, kCut, kSpent), false;
      } else if (bytes_.StartsWith(at_, "<!--")) {
        at_ += 4;
        if (!SkipPast("-->")) return Ended(refusal, kCut, kSpent), false;
      } else if (bytes_.StartsWith(at_, "<!DOCTYPE")) {
        at_ += 9;
        if (!SkipDoctype()) return Ended(refusal, kCut, kSpent), false;
      } else if (bytes_.At(at_) == '<') {
        // Leaves at_ on the first byte of the root's name, where ReadRoot starts.
        ++at_;
        return true;
      } else {
        return Refuse(refusal, Kind::kNotAPicture, "no markup"), false;
      }
    }
  }

  // The end of the bytes ends a name too, so Name stops there and dereferences only bytes that
  // exist.
  static bool EndsName(std::optional<std::uint8_t> b) {
    return !b || IsSpace(b) || b == '/' || b == '>' || b == '=' || b == '<' || b == '"' ||
           b == '\'';
  }

  // The result always holds a string, though perhaps an empty one, so callers may dereference it
  // at once.
  std::optional<std::string> Name() {
    std::string name;
    while (!EndsName(bytes_.At(at_))) name.push_back(static_cast<char>(*bytes_.At(at_++)));
    return name;
  }

  std::optional<PictureHeader> ReadRoot(Refusal& refusal) {
    constexpr std::string_view kCut = "the file ends inside the svg start tag";
    constexpr std::string_view kSpent = "the svg start tag does not end within the first 64 KiB";
    const std::string root = *Name();
    std::string prefix;
    if (root != "svg") {
      // The length test refuses a bare ":svg", whose prefix would be empty. "s:svg" gives the
      // prefix "s", and its namespace is then looked for in "xmlns:s".
      if (root.size() <= 4 || root.substr(root.size() - 4) != ":svg") {
        return Refuse(refusal, Kind::kNotAPicture, "the root element is not svg");
      }
      prefix = root.substr(0, root.size() - 4);
    }
    // From here on refusals are kDamaged or kCutShort instead of kNotAPicture.
    format_ = PictureFormat::kSvg;
    const std::string namespaceAttribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    std::set<std::string> seen;
    std::optional<std::string> width, height, viewBox, space;
    for (;;) {
      // Noted before the space is skipped: a tag may close without white space, but each attribute
      // needs some before it, so width="1"height="2" is refused.
      const bool spaced = IsSpace(bytes_.At(at_));
      SkipSpace();
      const std::optional<std::uint8_t> b = bytes_.At(at_);
      if (!b) return Ended(refusal, kCut, kSpent);
      if (b == '>' || (b == '/' && bytes_.At(at_ + 1) == '>')) break;
      // A slash as the last byte may be the start of "/>", so it counts as ended, not damaged.
      if (b == '/' && !bytes_.At(at_ + 1)) return Ended(refusal, kCut, kSpent);
      if (!spaced) return Refuse(refusal, Kind::kDamaged, "damaged svg start tag");
      const std::string name = *Name();
      SkipSpace();
      if (name.empty() || bytes_.At(at_) != '=') {
        // Running out of bytes is told apart from a wrong character, as the two give different
        // reasons.
        if (!bytes_.At(at_)) return Ended(refusal, kCut, kSpent);
        return Refuse(refusal, Kind::kDamaged, "damaged svg start tag");
      }
      ++at_;
      SkipSpace();
      const std::optional<std::uint8_t> quote = bytes_.At(at_);
      if (!quote) return Ended(refusal, kCut, kSpent);
      if (quote != '"' && quote != '\'') {
        return Refuse(refusal, Kind::kDamaged, "damaged svg start tag");
      }
      ++at_;
      std::string value;
      for (;;) {
        // Steps over the closing quote as well, so the next round starts right after the value.
        const std::optional<std::uint8_t> c = bytes_.At(at_++);
        if (!c) return Ended(refusal, kCut, kSpent);
        if (c == quote) break;
        if (c == '<') return Refuse(refusal, Kind::kDamaged, "damaged svg start tag");
        value.push_back(static_cast<char>(*c));
      }
      if (!seen.insert(name).second) {
        return Refuse(refusal, Kind::kDamaged, "an attribute given twice");
      }
      if (name == "width") width = value;
      if (name == "height") height = value;
      if (name == "viewBox") viewBox = value;
      if (name == namespaceAttribute) space = value;
    }
    // Checked after the loop because the declaration may follow the other attributes. An absent
    // declaration compares unequal and is refused too.
    if (space != kSvgNamespace) {
      return Refuse(refusal, Kind::kDamaged, "the svg element is not in the SVG namespace");
    }
    return Size(refusal, width, height, viewBox);
  }

  std::optional<PictureHeader> Size(Refusal& refusal, const std::optional<std::string>& width,
                                    const std::optional<std::string>& height,
                                    const std::optional<std::string>& viewBox) {
    // Each side given is checked even where a viewBox exists; with both given, the viewBox is not
    // looked at.
    std::optional<Side> w, h;
    if (width) {
      w = ReadSide(*width, kWidthReasons, true);
      if (!w->refused.empty()) return Refuse(refusal, Kind::kDamaged, w->refused);
    }
    if (height) {
      h = ReadSide(*height, kHeightReasons, false);
      if (!h->refused.empty()) return Refuse(refusal, Kind::kDamaged, h->refused);
    }
    if (!w || !h) {
      if (!viewBox) {
        return Refuse(refusal, Kind::kDamaged, w ? "no height" : h ? "no width" : "no size");
      }
      const ViewBox box = ReadViewBox(*viewBox);
      if (!box.refused.empty()) return Refuse(refusal, Kind::kDamaged, box.refused);
      // A side given alone keeps the viewBox's proportions.
      if (w) {
        // Width 100 with the viewBox "0 0 50 25" gives the height 100 * 25 / 50 = 50.
        h = Side{w->pixels * box.height / box.width, {}};
      } else if (h) {
        w = Side{h->pixels * box.width / box.height, {}};
      } else {
        w = Side{box.width, {}};
        h = Side{box.height, {}};
      }
    }
    std::string_view why;
    // Sides taken from the viewBox pass here too: a box 0.2 wide is refused as "width below half a
    // pixel".
    const std::optional<int> wholeWidth = WholePixels(w->pixels, kWidthReasons, why);
    if (!wholeWidth) return Refuse(refusal, Kind::kDamaged, why);
    const std::optional<int> wholeHeight = WholePixels(h->pixels, kHeightReasons, why);
    if (!wholeHeight) return Refuse(refusal, Kind::kDamaged, why);
    return PictureHeader{PictureFormat::kSvg, {*wholeWidth, *wholeHeight}, 1};
  }

  HeadBytes bytes_;
  std::size_t at_ = 0;
  // Known once the root element is an svg one.
  std::optional<PictureFormat> format_;
};

}  // namespace

// A cheap guess: any text starting with < passes, SVG or not. UTF-16 marks and gzip pass as well,
// and SvgReader then refuses them with a reason of their own.
bool NamesSvg(std::span<const std::uint8_t> first) {
  std::size_t at = 0;
  if (first.size() >= 2 &&
      ((first[0] == 0xFF && first[1] == 0xFE) || (first[0] == 0xFE && first[1] == 0xFF) ||
       (first[0] == 0x1F && first[1] == 0x8B))) {
    return true;
  }
  if (first.size() >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF) at = 3;
  const std::size_t from = at;
  while (at < first.size() && IsSpace(first[at])) ++at;
  // White space up to the end leaves the question open and counts as yes; no bytes at all, or a
  // lone byte order mark, count as no.
  return at < first.size() ? first[at] == '<' : at > from;
}

std::optional<PictureHeader> ReadSvgHeader(ByteSource& source, HeaderFault* fault) {
  SvgReader reader(source);
  Refusal refusal{Kind::kNone, PictureFormat::kSvg, {}};
  std::optional<PictureHeader> header = reader.Read(refusal);
  // fault may be null. On success it is reset, so nothing from an earlier call remains.
  if (fault != nullptr) {
    *fault = header ? HeaderFault{} : HeaderFault{refusal.kind, refusal.format, refusal.reason};
  }
  return header;
}

}  // namespace vimbo
