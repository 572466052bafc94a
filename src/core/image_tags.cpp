#include "core/image_tags.h"

#include <algorithm>
#include <cmath>

namespace vimbo {

SuffixText PictureSuffixOf(TextView path) {
  const TextView last = path.size() <= 3 ? path : path.substr(path.size() - 3);
  SuffixText suffix;
  suffix.size = last.size();
  for (std::size_t i = 0; i < last.size(); ++i) {
    const char16_t c = last[i];
    suffix.chars[i] = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  }
  if (suffix.view() == u"PEG") {
    suffix.chars[0] = u'J';
    suffix.chars[1] = u'P';
    suffix.chars[2] = u'G';
  }
  return suffix;
}

Text PictureSuffix(TextView path) { return Text(PictureSuffixOf(path).view()); }

bool IsPictureSuffix(TextView suffix) {
  return suffix == u"JPG" || suffix == u"GIF" || suffix == u"BMP";
}

bool IsPicturePath(TextView path) { return IsPictureSuffix(PictureSuffixOf(path).view()); }

// The forward search ends at the last separator, which is where a search
// from the end finds it first.
FileNameSpan FindFileName(TextView path, char16_t separator) {
  const std::size_t last = path.rfind(separator);
  if (last == TextView::npos) return {path, 0};
  return {path.substr(last + 1), last + 1};
}

FileNameSearch SearchFileName(TextView path, char16_t separator) {
  const FileNameSpan span = FindFileName(path, separator);
  return {Text(span.fileName), span.position};
}

Text TakeFileName(TextView path, char16_t separator) {
  return SearchFileName(path, separator).fileName;
}

// Every step in float: the products may land a hair above the limit, which
// only repeats the width step with the ratio it already has.
std::optional<PictureSize> FitPicture(float width, float height) {
  const float widthLimit = kWidthLimit;
  const float heightLimit = kHeightLimit;
  float ratio;
  if (height > heightLimit) {
    ratio = heightLimit / height;
    if (ratio * width > widthLimit) ratio = widthLimit / width;
  } else if (width > widthLimit) {
    ratio = widthLimit / width;
  } else {
    return std::nullopt;
  }
  const float fittedHeight = ratio * height;
  const float fittedWidth = ratio * width;
  return PictureSize{fittedWidth, fittedHeight};
}

PictureSize FitOrKeep(PictureSize measured) {
  return FitPicture(measured.width, measured.height).value_or(measured);
}

namespace {

// A number text in a buffer of its own, written from the end.
struct NumberChars {
  static constexpr std::size_t kRoom = 21;  // a sign and 20 digits
  char16_t chars[kRoom];
  std::size_t size = 0;
  TextView view() const { return TextView(chars + kRoom - size, size); }
};

NumberChars NumberCharsOf(float value) {
  NumberChars number;
  if (!std::isfinite(value)) return number;
  // A float's value plus one half is exact in double, so the rounding is
  // not disturbed by the addition itself (0.49999997 stays below 1).
  const double magnitude = std::floor(std::fabs(static_cast<double>(value)) + 0.5);
  if (magnitude == 0) return number;
  if (magnitude >= 9.2e18) return number;
  auto whole = static_cast<unsigned long long>(magnitude);
  char16_t* first = number.chars + NumberChars::kRoom;
  do {
    *--first = static_cast<char16_t>(u'0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (value < 0) *--first = u'-';
  number.size = static_cast<std::size_t>(number.chars + NumberChars::kRoom - first);
  return number;
}

// An empty WIDTH or HEIGHT would make an HTML reader take the next
// attribute as its value: a side too thin to round to 1 is written 1.
NumberChars SideCharsOf(float value) {
  NumberChars number = NumberCharsOf(value);
  if (number.size == 0) {
    number.chars[NumberChars::kRoom - 1] = u'1';
    number.size = 1;
  }
  return number;
}

}  // namespace

void AppendNumberText(Text& out, float value) { out += NumberCharsOf(value).view(); }

Text NumberText(float value) {
  Text text;
  AppendNumberText(text, value);
  return text;
}

void AppendSideText(Text& out, float value) { out += SideCharsOf(value).view(); }

Text SideText(float value) {
  Text text;
  AppendSideText(text, value);
  return text;
}

namespace {

// The prefixes as views of constant texts: nothing for an unknown mode.
std::optional<TextView> PrefixOf(TextView imgMode) {
  if (imgMode == u"0") return TextView();
  if (imgMode == u"1") return TextView(u"ﾃﾞｨﾚｸﾄﾘ名/");
  if (imgMode == u"2") return TextView(u"../");
  if (imgMode == u"3") return TextView(u"../ﾃﾞｨﾚｸﾄﾘ名/");
  return std::nullopt;
}

}  // namespace

std::optional<Text> ImagePrefix(TextView imgMode) {
  const std::optional<TextView> prefix = PrefixOf(imgMode);
  if (!prefix) return std::nullopt;
  return Text(*prefix);
}

namespace {

char16_t* PutEscape(char16_t* at, unsigned byte) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  *at++ = u'%';
  *at++ = kHex[(byte >> 4) & 0xF];
  *at++ = kHex[byte & 0xF];
  return at;
}

char16_t* Put(char16_t* at, TextView text) { return std::copy(text.begin(), text.end(), at); }

// A name goes into HREF and SRC as it stands, but for the characters a
// browser would read otherwise (IsUrlEscaped, and a backslash where it is
// not the separator), written as their URL escapes; those above 127 as the
// escapes of their UTF-8 bytes.
bool NeedsEscape(char16_t c) { return IsUrlEscaped(c) || (c == u'\\' && kPathSeparator != u'\\'); }

std::size_t AttributeNameLength(TextView fileName) {
  std::size_t length = fileName.size();
  for (char16_t c : fileName) {
    if (NeedsEscape(c)) length += c >= 0x80 ? 5 : 2;
  }
  return length;
}

char16_t* PutAttributeName(char16_t* at, TextView fileName) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < fileName.size(); ++i) {
    const char16_t c = fileName[i];
    if (!NeedsEscape(c)) continue;
    at = Put(at, fileName.substr(plain, i - plain));
    plain = i + 1;
    if (c >= 0x80) {
      at = PutEscape(at, 0xC0 | (c >> 6));
      at = PutEscape(at, 0x80 | (c & 0x3F));
    } else {
      at = PutEscape(at, c);
    }
  }
  return Put(at, fileName.substr(plain));
}

// lead, then the snippet, written at the end of out in one step: the
// length is known before a character is written.
void AppendImageTag(Text& out, TextView lead, TextView prefix, TextView fileName,
                    PictureSize fitted) {
  static constexpr TextView kOpen = u"<A HREF=\"";
  static constexpr TextView kImage = u"\"><IMG SRC=\"";
  static constexpr TextView kWidth = u"\" WIDTH=";
  static constexpr TextView kHeight = u" HEIGHT=";
  static constexpr TextView kClose = u" BORDER=0></A>";
  const NumberChars width = SideCharsOf(fitted.width);
  const NumberChars height = SideCharsOf(fitted.height);
  const std::size_t targetLength = prefix.size() + AttributeNameLength(fileName);
  const std::size_t length = lead.size() + kOpen.size() + targetLength + kImage.size() +
                             targetLength + kWidth.size() + width.size + kHeight.size() +
                             height.size + kClose.size();
  const std::size_t start = out.size();
  out.resize(start + length);
  char16_t* at = out.data() + start;
  at = Put(at, lead);
  at = Put(at, kOpen);
  char16_t* const target = at;
  at = Put(at, prefix);
  at = PutAttributeName(at, fileName);
  at = Put(at, kImage);
  at = std::copy(target, target + targetLength, at);
  at = Put(at, kWidth);
  at = Put(at, width.view());
  at = Put(at, kHeight);
  at = Put(at, height.view());
  Put(at, kClose);
}

}  // namespace

std::optional<Text> MakeImageTag(TextView imgMode, TextView fileName, PictureSize fitted) {
  const std::optional<TextView> prefix = PrefixOf(imgMode);
  if (!prefix) return std::nullopt;
  Text tag;
  AppendImageTag(tag, TextView(), *prefix, fileName, fitted);
  return tag;
}

void AppendImageCopyLine(Text& out, TextView imgMode, TextView fileName, PictureSize fitted) {
  AppendImageTag(out, u"\r\n", PrefixOf(imgMode).value_or(TextView()), fileName, fitted);
}

Text ImageCopyLine(TextView imgMode, TextView fileName, PictureSize fitted) {
  Text line;
  AppendImageCopyLine(line, imgMode, fileName, fitted);
  return line;
}

}  // namespace vimbo
