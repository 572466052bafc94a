#include "core/image_tags.h"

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

void AppendNumberText(Text& out, float value) {
  if (!std::isfinite(value)) return;
  // A float's value plus one half is exact in double, so the rounding is
  // not disturbed by the addition itself (0.49999997 stays below 1).
  const double magnitude = std::floor(std::fabs(static_cast<double>(value)) + 0.5);
  if (magnitude == 0) return;
  if (magnitude >= 9.2e18) return;
  if (value < 0) out += u'-';
  AppendDecimal(out, static_cast<unsigned long long>(magnitude));
}

Text NumberText(float value) {
  Text text;
  AppendNumberText(text, value);
  return text;
}

// An empty WIDTH or HEIGHT would make an HTML reader take the next
// attribute as its value: a side too thin to round to 1 is written 1.
void AppendSideText(Text& out, float value) {
  const std::size_t before = out.size();
  AppendNumberText(out, value);
  if (out.size() == before) out += u'1';
}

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

void AppendEscape(Text& out, unsigned byte) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  out += u'%';
  out += kHex[(byte >> 4) & 0xF];
  out += kHex[byte & 0xF];
}

// A name goes into HREF and SRC as it stands, but for the characters that
// would end the value early (a double quote), make a browser read the rest
// as a fragment, a query or an escape (#, ?, %), or break the line or the
// address (control characters): these are written as their URL escapes,
// control characters above 127 as the escapes of their UTF-8 bytes.
bool NeedsEscape(char16_t c) {
  return c == u'"' || c == u'#' || c == u'?' || c == u'%' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Plain runs go in whole; only the characters to escape are looked at one
// by one.
void AppendAttributeName(Text& out, TextView fileName) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < fileName.size(); ++i) {
    const char16_t c = fileName[i];
    if (!NeedsEscape(c)) continue;
    out.append(fileName.substr(plain, i - plain));
    plain = i + 1;
    if (c >= 0x80) {
      AppendEscape(out, 0xC0 | (c >> 6));
      AppendEscape(out, 0x80 | (c & 0x3F));
    } else {
      AppendEscape(out, c);
    }
  }
  out.append(fileName.substr(plain));
}

void AppendImageTag(Text& out, TextView prefix, TextView fileName, PictureSize fitted) {
  out += u"<A HREF=\"";
  const std::size_t target = out.size();
  out += prefix;
  AppendAttributeName(out, fileName);
  const std::size_t targetLength = out.size() - target;
  out += u"\"><IMG SRC=\"";
  out.append(out, target, targetLength);
  out += u"\" WIDTH=";
  AppendSideText(out, fitted.width);
  out += u" HEIGHT=";
  AppendSideText(out, fitted.height);
  out += u" BORDER=0></A>";
}

}  // namespace

std::optional<Text> MakeImageTag(TextView imgMode, TextView fileName, PictureSize fitted) {
  const std::optional<TextView> prefix = PrefixOf(imgMode);
  if (!prefix) return std::nullopt;
  Text tag;
  AppendImageTag(tag, *prefix, fileName, fitted);
  return tag;
}

void AppendImageCopyLine(Text& out, TextView imgMode, TextView fileName, PictureSize fitted) {
  out += u"\r\n";
  AppendImageTag(out, PrefixOf(imgMode).value_or(TextView()), fileName, fitted);
}

Text ImageCopyLine(TextView imgMode, TextView fileName, PictureSize fitted) {
  Text line;
  AppendImageCopyLine(line, imgMode, fileName, fitted);
  return line;
}

}  // namespace vimbo
