// vimbo-tags --html5: lower-case HTML5 image tags for today's pages, one a
// line, at the pictures' own CSS size (or fitted into a box), with alt
// text, optional links, lazy loading and srcset for @2x/@3x pictures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/picture_file.h"

namespace vimbo::cli {

struct Html5Options {
  bool link = false;                // --link: each tag inside <a href>
  bool lazy = false;                // --lazy: every picture but the first loads lazily
  bool srcset = false;              // --srcset: a 1x picture and its @2x/@3x siblings in one tag
  std::string alt;                  // --alt, as given (escaped when written)
  std::optional<std::string> base;  // --base: addresses relative to this folder
  std::optional<PixelSize> fit;     // --fit: the box, never enlarging
};

// Reads "WxH" (two whole numbers from 1 to 65535); nothing for any other text.
std::optional<PixelSize> ParseBox(std::string_view text);

// The pixel density a picture's name declares: 2 or 3 for a name ending in
// "@2x" or "@3x" before its suffix ("logo@2x.png"), else 1.
int NameDensity(std::string_view path);

// The size a picture is shown at, in CSS pixels: its pixels divided by its
// density (rounded to the nearest, halves up), then fitted into the box
// when it is larger (the same rounding), each side at least 1.
PixelSize CssSize(PixelSize pixels, int density, std::optional<PixelSize> box);

// A file path written as a relative or absolute URL: "/" between folders,
// and the characters that would end the value or change the address
// written as %XX escapes, as the design's snippet writes them. In a srcset
// list blanks and commas separate the candidates, so there they are escaped
// too.
std::string UrlOfPath(std::string_view path, bool inSrcset = false);
// The same appended to url.
void AppendUrlOfPath(std::string& url, std::string_view path, bool inSrcset = false);

// The path as the page will name it: as given, or relative to base.
std::string AddressOf(const std::string& path, const std::optional<std::string>& base);

// Text for an HTML attribute value in double quotes.
std::string EscapeAttribute(std::string_view text);

// Tells of a file left out: fault is null when it gave no answer in time.
using ReportProblem =
    std::function<void(const std::string& file, const posix::PictureFileFault* fault)>;

// Takes the tags' text, in one piece.
using WriteText = std::function<void(std::string_view text)>;

// Measures the files (by their content, whatever their names say) on
// worker threads and hands their tags, in the order given, to write (once,
// also when there are none); gives whether every file was measured.
bool WriteHtml5Tags(std::vector<std::string> files, const Html5Options& options,
                    const ReportProblem& report, const WriteText& write);

}  // namespace vimbo::cli
