#include "core/image_tags.h"

#include <cmath>

namespace vimbo {

Text PictureSuffix(TextView path) {
  Text suffix = UpperAscii(RightChars(path, 3));
  if (suffix == u"PEG") suffix = u"JPG";
  return suffix;
}

bool IsPicturePath(TextView path) {
  const Text suffix = PictureSuffix(path);
  return suffix == u"JPG" || suffix == u"GIF" || suffix == u"BMP";
}

FileNameSearch SearchFileName(TextView path, char16_t separator) {
  FileNameSearch search;
  std::size_t start = 0;  // 0-based: position start + 1
  for (std::size_t found = path.find(separator, start); found != TextView::npos;
       found = path.find(separator, start)) {
    search.position = found + 1;
    start = found + 1;
  }
  search.fileName = Text(path.substr(start));
  return search;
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

Text NumberText(float value) {
  if (!std::isfinite(value)) return Text();
  // A float's value plus one half is exact in double, so the rounding is
  // not disturbed by the addition itself (0.49999997 stays below 1).
  const double magnitude = std::floor(std::fabs(static_cast<double>(value)) + 0.5);
  if (magnitude == 0) return Text();
  if (magnitude >= 9.2e18) return Text();
  const auto whole = static_cast<long long>(magnitude);
  return DecimalText(value < 0 ? -whole : whole);
}

// An empty WIDTH or HEIGHT would make an HTML reader take the next
// attribute as its value: a side too thin to round to 1 is written 1.
Text SideText(float value) {
  Text text = NumberText(value);
  return text.empty() ? Text(u"1") : text;
}

std::optional<Text> ImagePrefix(TextView imgMode) {
  if (imgMode == u"0") return Text();
  if (imgMode == u"1") return Text(u"ﾃﾞｨﾚｸﾄﾘ名/");
  if (imgMode == u"2") return Text(u"../");
  if (imgMode == u"3") return Text(u"../ﾃﾞｨﾚｸﾄﾘ名/");
  return std::nullopt;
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
Text AttributeName(TextView fileName) {
  Text out;
  out.reserve(fileName.size());
  for (char16_t c : fileName) {
    if (c == u'"' || c == u'#' || c == u'?' || c == u'%' || c < 0x20 || c == 0x7F) {
      AppendEscape(out, c);
    } else if (c >= 0x80 && c <= 0x9F) {
      AppendEscape(out, 0xC0 | (c >> 6));
      AppendEscape(out, 0x80 | (c & 0x3F));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<Text> MakeImageTag(TextView imgMode, TextView fileName, PictureSize fitted) {
  const std::optional<Text> prefix = ImagePrefix(imgMode);
  if (!prefix) return std::nullopt;
  const Text target = *prefix + AttributeName(fileName);
  return u"<A HREF=\"" + target + u"\"><IMG SRC=\"" + target + u"\" WIDTH=" +
         SideText(fitted.width) + u" HEIGHT=" + SideText(fitted.height) + u" BORDER=0></A>";
}

Text ImageCopyLine(TextView imgMode, TextView fileName, PictureSize fitted) {
  std::optional<Text> tag = MakeImageTag(imgMode, fileName, fitted);
  if (!tag) tag = MakeImageTag(u"0", fileName, fitted);
  return u"\r\n" + *tag;
}

}  // namespace vimbo
