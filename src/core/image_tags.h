// The rules of image mode: the picture test, the file name, the fit into
// the 200 by 200 box, the number text and the link-and-image snippet.
#pragma once

#include <optional>

#include "core/text.h"

namespace vimbo {

// The platform's own directory separator: a slash is not a separator on
// Windows, and a backslash is an ordinary character of a name on Linux.
#ifdef _WIN32
constexpr char16_t kPathSeparator = u'\\';
#else
constexpr char16_t kPathSeparator = u'/';
#endif

constexpr float kTwipsPerPixel = 15.0f;
constexpr std::int16_t kWidthLimit = 200;
constexpr std::int16_t kHeightLimit = 200;

// A picture's size in twips (kTwipsPerPixel to a pixel), as measured or as
// fitted into the box.
struct PictureSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The last three characters, upper-cased, with "PEG" taken as "JPG".
Text PictureSuffix(TextView path);

// The same suffix in a buffer of its own, for callers that test many paths
// and should not allocate for each.
struct SuffixText {
  char16_t chars[3] = {};
  std::size_t size = 0;
  TextView view() const { return TextView(chars, size); }
};
SuffixText PictureSuffixOf(TextView path);

// Whether a picture suffix is "JPG", "GIF" or "BMP".
bool IsPictureSuffix(TextView suffix);

// Whether the path's picture suffix is "JPG", "GIF" or "BMP".
bool IsPicturePath(TextView path);

// The forward search for the last separator. position is the 1-based
// position of the last separator found, 0 when there is none.
struct FileNameSearch {
  Text fileName;
  std::size_t position = 0;
};
FileNameSearch SearchFileName(TextView path, char16_t separator = kPathSeparator);

// The same search with the name left in the path, uncopied.
struct FileNameSpan {
  TextView fileName;
  std::size_t position = 0;
};
FileNameSpan FindFileName(TextView path, char16_t separator = kPathSeparator);

// The part of the path after its last separator.
Text TakeFileName(TextView path, char16_t separator = kPathSeparator);

// The measured size scaled into the box in single precision, or nothing when
// neither side exceeds its limit.
std::optional<PictureSize> FitPicture(float width, float height);

// FitPicture, with a picture that needs no shrinking kept at its own size.
PictureSize FitOrKeep(PictureSize measured);

// Rounded half up and written as "####" would: empty for 0.
Text NumberText(float value);
void AppendNumberText(Text& out, float value);

// A fitted side as the snippet writes it: its number text, and 1 where
// that text would be empty.
Text SideText(float value);
void AppendSideText(Text& out, float value);

// Whether a character of a name is written as its URL escape in an address
// of a snippet or tag: a double quote ends the value early; #, ? and %
// make a browser read the rest as a fragment, a query or an escape; & starts
// a character reference that a browser decodes into another name (&copy,
// &amp;); control characters (C0, DEL and C1) break the line or the
// address. A backslash, which a browser reads as a folder separator, is
// left to the caller: it is a character of a name only where it is not the
// platform's separator.
constexpr bool IsUrlEscaped(char32_t c) {
  return c == U'"' || c == U'#' || c == U'?' || c == U'%' || c == U'&' || c < 0x20 ||
         (c >= 0x7F && c <= 0x9F);
}

// The prefix put before the file name for a stored IMGMode text.
std::optional<Text> ImagePrefix(TextView imgMode);

// The link-and-image snippet, with the name's URL-breaking characters
// escaped; nothing for a mode text other than "0"-"3".
std::optional<Text> MakeImageTag(TextView imgMode, TextView fileName, PictureSize fitted);

// One line of a drop's copy text: CR LF and the snippet. A mode text without
// a snippet form gets the snippet without prefix.
Text ImageCopyLine(TextView imgMode, TextView fileName, PictureSize fitted);

// ImageCopyLine written at the end of out, so a drop builds its copy text
// without a text per line.
void AppendImageCopyLine(Text& out, TextView imgMode, TextView fileName, PictureSize fitted);

}  // namespace vimbo
