// vimbo-tags [--mode 0|1|2|3] [--files-from LIST] FILE...
// vimbo-tags --code R G B [--form 0|1|2|3]
// vimbo-tags --code COLOUR --css FORM | --contrast FG BG | --pick
// vimbo-tags --html5 [--link] [--alt TEXT] [--lazy] [--base DIR] [--fit WxH]
//            [--srcset] FILE...
// Any of them with --copy: the text goes on the clipboard instead.
//
// Writes to standard output exactly the text that the desktop program would
// put on the clipboard: for FILE..., the copy text of a drop of those files
// in that order; for --code, the copy step's wrapping of that colour. The
// options default to the stored ones, read as the program reads them.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/clipboard_copy.h"
#include "cli/colour_commands.h"
#include "cli/html5_profile.h"
#include "cli/screen_pick.h"
#include "core/color_code.h"
#include "core/copy_forms.h"
#include "core/image_tags.h"
#include "core/options.h"
#include "core/printable.h"
#include "core/text.h"
#include "measure/parallel_measure.h"
#include "platform/posix/file_table.h"
#include "platform/posix/picture_file.h"
#include "platform/posix/settings_store.h"
#include "vimbo_version.h"

namespace {

using vimbo::Text;

constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

constexpr char kHelp[] = R"help(Usage: vimbo-tags [--mode 0|1|2|3] FILE...
       vimbo-tags [--mode 0|1|2|3] --files-from LIST [FILE...]
       vimbo-tags --code COLOUR [--form 0|1|2|3 | --css FORM]
       vimbo-tags --contrast FG BG
       vimbo-tags --pick [--form 0|1|2|3 | --css FORM]
       vimbo-tags --html5 [--link] [--alt TEXT] [--lazy] [--base DIR]
                  [--fit WxH] [--srcset] FILE...
       vimbo-tags ... --copy
       vimbo-tags --help | --version

Prints exactly the text that Vimbo Color puts on the clipboard, for authors
who work from an editor or a terminal.

Pictures: for each FILE whose name ends in JPG, JPEG, GIF or BMP (in any
case), in the order given, a line break and a link-and-image snippet whose
WIDTH and HEIGHT fit the picture into 200 by 200, keeping its proportions.
Other names are left out, as a drop on the window leaves them out, and
reported on standard error ("passed over: not a JPEG, GIF or BMP name").
--mode gives the path prefix before the file name (the examples are a 640
by 480 pic.gif):
  0  no prefix
     <A HREF="pic.gif"><IMG SRC="pic.gif" WIDTH=200 HEIGHT=150 BORDER=0></A>
  1  ﾃﾞｨﾚｸﾄﾘ名/
     <A HREF="ﾃﾞｨﾚｸﾄﾘ名/pic.gif"><IMG SRC="ﾃﾞｨﾚｸﾄﾘ名/pic.gif" WIDTH=200 HEIGHT=150 BORDER=0></A>
  2  ../
     <A HREF="../pic.gif"><IMG SRC="../pic.gif" WIDTH=200 HEIGHT=150 BORDER=0></A>
  3  ../ﾃﾞｨﾚｸﾄﾘ名/
     <A HREF="../ﾃﾞｨﾚｸﾄﾘ名/pic.gif"><IMG SRC="../ﾃﾞｨﾚｸﾄﾘ名/pic.gif" WIDTH=200 HEIGHT=150 BORDER=0></A>
The prefixes stand as they are: no folder name is filled in. A few
characters that would break the address are written as %XX escapes.

  --files-from LIST  reads further names from the file LIST (- for standard
                     input), one a line, after the FILEs given; names may
                     hold blanks, lines may end in LF or CR LF, empty lines
                     are skipped. For example:
                     find . -name '*.jpg' | vimbo-tags --files-from -

Colour code: --code takes red, green and blue, 0 to 255 each, or a code
(#0a8080, #0A8080, 0a8080, or the short #0a8); --form gives the wrapping
of the code (shown for --code 10 128 128):
  0  "#0A8080"
  1  color="#0A8080"
  2  bgcolor="#0A8080"
  3  <font color="#0A8080">
--css FORM writes the colour as style sheets do instead, one line (shown
for --code 255 136 0):
  hex         #ff8800
  short       #f80 (where each pair doubles; else the long form: #ff8801)
  bare        ff8800
  rgb         rgb(255 136 0)
  rgb-legacy  rgb(255, 136, 0)
  hsl         hsl(32 100% 50%) (as few decimals as give back the same colour)
  var=NAME    --NAME: #ff8800; (NAME a CSS name: letters, digits, - and _)

Contrast: --contrast FG BG takes two colour codes, text and background,
and prints their contrast ratio as the Web Content Accessibility
Guidelines (WCAG 2) measure it, and whether it passes for normal and for
large text (18 point, or 14 point bold):
  vimbo-tags --contrast '#777777' '#ffffff'
  contrast 4.48:1
  AA normal text (4.5):  fail
  AA large text (3):     pass
  AAA normal text (7):   fail
  AAA large text (4.5):  fail
The verdicts go by the exact ratio; the ratio is rounded to two decimals,
but never up onto a level it misses (4.499 shows as 4.49).

Pick: --pick lets you click a point of the screen and prints its colour,
as --form or --css ask (by default as the window copies it, in the stored
ColorMode). On X11 the pointer becomes a crosshair: the left button picks,
Esc or the right button cancels. In a Wayland session (WAYLAND_DISPLAY
set, or XDG_SESSION_TYPE=wayland) the desktop portal's colour picker is
asked instead. For example: vimbo-tags --pick --css hex
With --copy the colour goes on the clipboard; the launcher's "Pick a
colour" action runs vimbo-tags --pick --copy. A cancelled pick leaves the
clipboard as it was.

HTML5 tags: with --html5, one tag a line for each FILE that is a picture
by its content, whatever its name, at the picture's own size in CSS pixels,
the lines ended by LF, the last one too:
  <img src="pics/pic.gif" width="640" height="480" alt="">
The address is the path as given, written as a URL (folders separated by
/, the characters % # ? " & \ and control characters as %XX escapes).
--mode has no place here.
  --link       wraps each tag in <a href="PATH">...</a>
  --alt TEXT   the alt text of every tag (& < " written &amp; &lt; &quot;)
  --lazy       loading="lazy" decoding="async" on every picture but the
               first, which the first view shows at once
  --base DIR   addresses relative to the folder DIR, the page's folder
               (worked out from the names, symbolic links not followed)
  --fit WxH    fits a picture larger than W by H into that box, keeping
               its proportions; never enlarges (--fit 200x200 is the box
               of the other snippets)
  --srcset     a picture with @2x or @3x forms (logo.png with logo@2x.png,
               logo@3x.png among the FILEs or beside it on disk) becomes
               one tag where the 1x picture stands, sized by it:
  <img src="logo.png" srcset="logo.png 1x, logo@2x.png 2x" width="120" height="40" alt="">
A name ending in @2x or @3x before its suffix (logo@2x.png) is a picture
for screens of 2 or 3 pixels to a CSS pixel: without a 1x picture to join
it is written at its pixels divided by 2 or 3. Sizes in CSS pixels are
rounded to the nearest whole number (halves up), and are at least 1.

Clipboard: --copy puts the output on the clipboard and writes nothing to
standard output; the text stays there after vimbo-tags has ended, until
something else is copied. On X11 Vimbo Color's clipboard keeper
(vimbo-color, installed beside vimbo-tags) holds it; on Wayland wl-copy
(package wl-clipboard) does. The file manager's "Open with > Vimbo Color
tags" runs vimbo-tags --html5 --copy on the selected pictures.

Stored options: without --mode or --form, the options that Vimbo Color
stores are used: IMGMode and ColorMode in the group [VimboColor] of
$XDG_CONFIG_HOME/Vimbo/Vimbo.ini (~/.config/Vimbo/Vimbo.ini by default).
Nothing stored counts as 0. A stored value other than 0, 1, 2 or 3 gets a
warning on standard error, and the output stays what the window would copy
then: the snippet without prefix for IMGMode, "Text1" and a line break for
ColorMode.

Output: the clipboard's exact text in UTF-8. Line breaks are CR LF; the
text of pictures begins with a line break and ends without one, and a
colour code has none. --css and --contrast write lines ended by LF.

Exit status: 0 when all went well; 1 when a file was left out (its name
and the reason are on standard error: "no such file", "permission denied",
"not a JPEG, GIF or BMP picture", "damaged JPEG picture (cut short)",
"passed over: not a JPEG, GIF or BMP name", ...), the output could not
be written or copied, or a pick was cancelled or could not be made; 2 for
bad arguments or an unreadable LIST, with nothing
written to standard output.
)help";

struct Arguments {
  std::optional<Text> mode;  // --mode
  std::optional<Text> form;  // --form
  std::optional<std::array<int, 3>> code;
  std::optional<std::string> css;  // --css
  std::optional<std::array<vimbo::Rgb, 2>> contrast;
  bool pick = false;
  std::vector<std::string> files;
  std::optional<std::string> filesFrom;
  bool help = false;
  bool version = false;
  bool html5 = false;
  vimbo::cli::Html5Options profile;
  // The options of --html5 given, for the message when it is missing.
  std::vector<std::string> profileOptions;
  bool copy = false;
};

struct UsageError {
  std::string message;
};

bool IsOptionText(const std::string& value) {
  return value == "0" || value == "1" || value == "2" || value == "3";
}

bool IsOptionText(const Text& value) {
  return value == u"0" || value == u"1" || value == u"2" || value == u"3";
}

std::string Quoted(const std::string& text) { return "'" + vimbo::PrintableName(text) + "'"; }

Arguments Parse(const std::vector<std::string>& args) {
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--version") {
      parsed.version = true;
    } else if (arg == "--mode" || arg == "--form") {
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a value 0, 1, 2 or 3"};
      const std::string& value = args[++i];
      if (!IsOptionText(value)) {
        throw UsageError{arg + " must be 0, 1, 2 or 3, not " + Quoted(value)};
      }
      (arg == "--mode" ? parsed.mode : parsed.form) = vimbo::FromUtf8(value);
    } else if (arg == "--files-from") {
      if (parsed.filesFrom) throw UsageError{"--files-from given twice"};
      if (i + 1 >= args.size()) throw UsageError{"--files-from needs a file, or - for the input"};
      parsed.filesFrom = args[++i];
    } else if (arg == "--html5") {
      parsed.html5 = true;
    } else if (arg == "--copy") {
      parsed.copy = true;
    } else if (arg == "--link" || arg == "--lazy" || arg == "--srcset") {
      (arg == "--link"   ? parsed.profile.link
       : arg == "--lazy" ? parsed.profile.lazy
                         : parsed.profile.srcset) = true;
      parsed.profileOptions.push_back(arg);
    } else if (arg == "--alt" || arg == "--base" || arg == "--fit") {
      if (std::find(parsed.profileOptions.begin(), parsed.profileOptions.end(), arg) !=
          parsed.profileOptions.end()) {
        throw UsageError{arg + " given twice"};
      }
      if (i + 1 >= args.size()) {
        throw UsageError{arg + (arg == "--alt"    ? " needs a text (\"\" for none)"
                                : arg == "--base" ? " needs a folder"
                                                  : " needs a box WxH, such as 200x200")};
      }
      const std::string& value = args[++i];
      if (arg == "--alt") {
        parsed.profile.alt = value;
      } else if (arg == "--base") {
        if (value.empty()) throw UsageError{"--base needs a folder"};
        parsed.profile.base = value;
      } else {
        parsed.profile.fit = vimbo::cli::ParseBox(value);
        if (!parsed.profile.fit) {
          throw UsageError{"--fit needs a box WxH of whole numbers from 1 to 65535, not " +
                           Quoted(value)};
        }
      }
      parsed.profileOptions.push_back(arg);
    } else if (arg == "--code") {
      if (parsed.code) throw UsageError{"--code given twice"};
      parsed.code = vimbo::cli::TakeColour(args, i, arg);
    } else if (arg == "--css") {
      if (parsed.css) throw UsageError{"--css given twice"};
      if (i + 1 >= args.size()) throw UsageError{"--css needs a form, such as hex or rgb"};
      vimbo::cli::CheckCssForm(args[++i]);
      parsed.css = args[i];
    } else if (arg == "--contrast") {
      if (parsed.contrast) throw UsageError{"--contrast given twice"};
      if (i + 2 >= args.size()) throw UsageError{"--contrast needs two colour codes FG BG"};
      parsed.contrast = {vimbo::cli::ColourCode(args[i + 1], arg),
                         vimbo::cli::ColourCode(args[i + 2], arg)};
      i += 2;
    } else if (arg == "--pick") {
      parsed.pick = true;
    } else {
      throw UsageError{"unknown option " + Quoted(arg)};
    }
  }
  if (parsed.help || parsed.version) return parsed;
  if (!parsed.html5 && !parsed.profileOptions.empty()) {
    throw UsageError{parsed.profileOptions.front() + " goes with --html5"};
  }
  if (parsed.html5 && parsed.code) throw UsageError{"--html5 goes with files, not with --code"};
  if (parsed.html5 && parsed.mode) {
    throw UsageError{"--mode gives the prefix of the other snippets, not of --html5 tags"};
  }
  if (parsed.css && parsed.form)
    throw UsageError{"--css and --form are two ways to write it: give one"};
  if (parsed.contrast) {
    if (parsed.code || parsed.pick || parsed.css || parsed.form || parsed.mode || parsed.html5 ||
        !parsed.files.empty() || parsed.filesFrom) {
      throw UsageError{"--contrast goes alone"};
    }
  } else if (parsed.pick) {
    if (parsed.code) throw UsageError{"--pick takes its colour from the screen, not from --code"};
    if (!parsed.files.empty() || parsed.filesFrom) throw UsageError{"--pick takes no files"};
    if (parsed.mode) throw UsageError{"--mode goes with files, not with --pick"};
    if (parsed.html5) throw UsageError{"--html5 goes with files, not with --pick"};
  } else if (parsed.code) {
    if (!parsed.files.empty() || parsed.filesFrom) throw UsageError{"--code takes no files"};
    if (parsed.mode) throw UsageError{"--mode goes with files, not with --code"};
  } else {
    if (parsed.form) throw UsageError{"--form goes with --code or --pick"};
    if (parsed.css) throw UsageError{"--css goes with --code or --pick"};
    if (parsed.files.empty() && !parsed.filesFrom) throw UsageError{"no files given"};
  }
  return parsed;
}

bool OutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

int CannotWrite() {
  std::fprintf(stderr, "vimbo-tags: cannot write the output\n");
  return kExitUnreadable;
}

// A stored option outside "0"-"3" is used as the window uses it; the user
// hears of it once.
void WarnOfStoredOption(const char* key, const Text& value, const char* outcome) {
  std::fprintf(stderr,
               "vimbo-tags: warning: the stored %s %s is not 0, 1, 2 or 3; %s, as the window "
               "copies it\n",
               key, Quoted(vimbo::ToUtf8(value)).c_str(), outcome);
}

// The copy step of the colour-code mode, or with --css that form's line.
std::string CodeText(const Arguments& args, const vimbo::Rgb& color,
                     vimbo::posix::SettingsStore& store) {
  if (args.css) return vimbo::cli::CssLine(*args.css, color);
  const auto& [red, green, blue] = color;
  const Text code = u"#" + vimbo::HexByte(red) + vimbo::HexByte(green) + vimbo::HexByte(blue);
  const Text form =
      args.form ? *args.form : store.Read(vimbo::kColorModeKey, vimbo::kOptionDefault);
  if (!IsOptionText(form)) {
    WarnOfStoredOption("ColorMode", form, "the output is the copy buffer's first text");
  }
  // A stored text without a form leaves the copy buffer as it was, which in
  // a run of its own is its first text.
  return vimbo::ToUtf8(vimbo::WrapColorCode(form, code).value_or(vimbo::kFreshCopyBuffer));
}

// The output of --copy, put on the clipboard; nothing happens to the
// clipboard when there is no text (no file could be read).
int Copy(const std::string& text, int status) {
  if (text.empty()) {
    std::fprintf(stderr, "vimbo-tags: nothing to copy; the clipboard is left as it was\n");
    return kExitUnreadable;
  }
  const std::string problem = vimbo::cli::CopyToClipboard(text);
  if (!problem.empty()) {
    std::fprintf(stderr, "vimbo-tags: cannot copy to the clipboard: %s\n", problem.c_str());
    return kExitUnreadable;
  }
  return status;
}

// Every colour text goes out here: printed, or with --copy copied.
int Deliver(const Arguments& args, const std::string& text) {
  if (args.copy) return Copy(text, 0);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return OutputWritten() ? 0 : CannotWrite();
}

// A format's name in the error output; empty for one without a reader's
// name here.
std::string FormatName(vimbo::PictureFormat format) {
  using Format = vimbo::PictureFormat;
  if (format == Format::kJpeg) return "JPEG";
  if (format == Format::kGif) return "GIF";
  if (format == Format::kBmp) return "BMP";
  if (format == Format::kPng) return "PNG";
  if (format == Format::kWebp) return "WebP";
  if (format == Format::kJxl) return "JPEG XL";
  if (format == Format::kAvif) return "AVIF";
  if (format == Format::kHeif) return "HEIF";
  if (format == Format::kSvg) return "SVG";
  return "";
}

// Why a file could not be measured, in the words of the error output.
// notAPicture: what a file of no format the profile reads is.
std::string ProblemText(const vimbo::posix::PictureFileFault& fault,
                        const char* notAPicture = "not a JPEG, GIF or BMP picture") {
  if (fault.openError == ENOENT || fault.openError == ENOTDIR) return "no such file";
  if (fault.openError == EACCES || fault.openError == EPERM) return "permission denied";
  if (fault.openError != 0) return std::strerror(fault.openError);
  if (fault.folder) return "is a folder";
  if (fault.notRegular) return "not a regular file";
  using Kind = vimbo::HeaderFault::Kind;
  if (fault.header.kind == Kind::kDamaged || fault.header.kind == Kind::kCutShort) {
    const std::string format = FormatName(fault.header.format);
    std::string text = format.empty() ? "damaged picture" : "damaged " + format + " picture";
    if (fault.header.kind == Kind::kCutShort) text += " (cut short)";
    return text;
  }
  return notAPicture;
}

// The --html5 profile reads every format of today's Web.
constexpr char kNotAWebPicture[] = "not a picture of a format vimbo-tags reads";

constexpr char kPassedOver[] = "passed over: not a JPEG, GIF or BMP name";

// The drop, a batch of files at a time: the pictures of a batch are
// measured on worker threads, each within the time limit (a file on a hung
// mount is reported instead of stopping the run), and their lines are
// written in order, so any number of files can pass through. The next batch
// is measured while the lines of the one before are written, and batches
// grow: the first lines go out early, and long lists pass in few batches.
class Drop {
 public:
  // With capture, the lines are appended there instead of written out.
  Drop(const Arguments& args, vimbo::posix::SettingsStore& store, std::string* capture)
      : args_(args), store_(store), capture_(capture) {}

  // A name that is no picture's still takes its place, so that its message
  // comes in the order of the names.
  void Add(const std::string& file) {
    Text path = vimbo::FromUtf8(file);
    const bool picture = vimbo::IsPicturePath(path);
    if (!filling_) filling_ = std::make_shared<Batch>();
    // The file is opened by its own bytes: a name that is not UTF-8 is a
    // name all the same.
    filling_->entries.push_back(Entry{file, std::move(path), picture});
    if (filling_->entries.size() >= batchSize_) {
      Start();
      batchSize_ = std::min(batchSize_ * 2, kLargestBatch);
    }
  }

  // Writes every line still to come.
  void Finish() {
    Start();
    WriteMeasured();
  }

  bool allRead() const { return allRead_; }

 private:
  struct Entry {
    std::string file;
    Text path;
    bool picture = false;  // passes the picture test by its name
  };
  // Shared with the measuring: a worker left behind on a file that never
  // answered may still report after the batch is written.
  struct Batch {
    std::vector<Entry> entries;
    // Why a file could not be measured, each written by the worker on it.
    std::vector<vimbo::posix::PictureFileFault> faults;
  };
  static constexpr std::size_t kFirstBatch = 64;
  static constexpr std::size_t kLargestBatch = 8192;

  // Starts measuring the batch being filled, then writes the one before.
  void Start() {
    if (!filling_) return;
    std::shared_ptr<Batch> batch = std::move(filling_);
    filling_.reset();
    batch->faults.resize(batch->entries.size());
    const auto measure = [batch = batch.get(),
                          keep = batch](std::size_t index) -> std::optional<vimbo::PictureSize> {
      const Entry& entry = batch->entries[index];
      if (!entry.picture) return std::nullopt;
      const std::optional<vimbo::PictureHeader> header =
          vimbo::posix::ReadPictureFile(entry.file, &batch->faults[index]);
      if (!header) return std::nullopt;
      return vimbo::posix::UprightTwips(*header);
    };
    const std::size_t count = batch->entries.size();
    auto measuring = std::make_unique<vimbo::ParallelMeasure>(
        count, measure, vimbo::kMeasureTimeLimit, vimbo::MeasuringThreads(count));
    WriteMeasured();
    measured_ = std::move(batch);
    measuring_ = std::move(measuring);
  }

  void WriteMeasured() {
    if (!measuring_) return;
    measuring_->Wait();
    for (std::size_t i = 0; i < measured_->entries.size(); ++i) {
      const Entry& entry = measured_->entries[i];
      const std::optional<vimbo::PictureSize>* answer = measuring_->Answer(i);
      if (answer && *answer) {
        Write(entry, **answer);
      } else {
        const std::string problem = !entry.picture ? kPassedOver
                                    : answer       ? ProblemText(measured_->faults[i])
                                                   : "no answer within the time limit";
        std::fprintf(stderr, "vimbo-tags: %s: %s\n", Quoted(entry.file).c_str(), problem.c_str());
        allRead_ = false;
      }
    }
    measuring_.reset();
    measured_.reset();
  }

  // The stored IMGMode is read once, for the first picture line: the whole
  // output is one drop at one moment.
  const Text& Mode() {
    if (!mode_) {
      mode_ = args_.mode ? *args_.mode : store_.Read(vimbo::kIMGModeKey, vimbo::kOptionDefault);
      if (!args_.mode && !IsOptionText(*mode_)) {
        WarnOfStoredOption("IMGMode", *mode_, "its pictures get the snippet without prefix");
      }
    }
    return *mode_;
  }

  void Write(const Entry& entry, const vimbo::PictureSize& picture) {
    const vimbo::PictureSize fitted = vimbo::FitOrKeep({picture.width, picture.height});
    const std::string line =
        vimbo::ToUtf8(vimbo::ImageCopyLine(Mode(), vimbo::TakeFileName(entry.path), fitted));
    if (capture_) {
      *capture_ += line;
    } else {
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
  }

  const Arguments& args_;
  vimbo::posix::SettingsStore& store_;
  std::string* capture_;
  std::shared_ptr<Batch> filling_;
  // Being measured, its lines not yet written.
  std::shared_ptr<Batch> measured_;
  std::unique_ptr<vimbo::ParallelMeasure> measuring_;
  std::size_t batchSize_ = kFirstBatch;
  std::optional<Text> mode_;
  bool allRead_ = true;
};

// Names from a list, one a line, the line ended by LF or CR LF (a list
// written on Windows); an empty line names nothing.
void AddListed(std::istream& list, Drop& drop) {
  std::string name;
  while (std::getline(list, name)) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) drop.Add(name);
  }
}

// The files of a run, given and listed, in their order.
std::vector<std::string> AllFiles(const Arguments& args, std::istream* list) {
  std::vector<std::string> files = args.files;
  if (!list) return files;
  // Read in large pieces and cut at the line ends: a list of many thousand
  // names takes a few reads, and each name is copied once.
  std::string bytes;
  static char piece[1 << 16];
  for (std::streamsize got; (got = list->rdbuf()->sgetn(piece, sizeof piece)) > 0;) {
    bytes.append(piece, static_cast<std::size_t>(got));
  }
  files.reserve(files.size() +
                static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    if (stop > start) files.emplace_back(bytes, start, stop - start);
    start = end + 1;
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  // The workers open files side by side without waiting for each other
  // (their tables of open files are their own), so more of them pay.
  vimbo::SetWorkerThreadStart(&vimbo::posix::UseOwnFileTable);
  vimbo::SetMostMeasuringThreads(16);
  Arguments args;
  try {
    args = Parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "vimbo-tags: %s; see vimbo-tags --help\n", error.message.c_str());
    return kExitUsage;
  } catch (const vimbo::cli::ColourArgumentError& error) {
    std::fprintf(stderr, "vimbo-tags: %s; see vimbo-tags --help\n", error.message.c_str());
    return kExitUsage;
  }
  if (args.help || args.version) {
    if (args.help) {
      std::fputs(kHelp, stdout);
    } else {
      std::printf("vimbo-tags %s\n", vimbo::kVersion);
    }
    return OutputWritten() ? 0 : CannotWrite();
  }

  // The list is opened before anything is written, so that a wrong name
  // gives no output at all.
  std::ifstream listFile;
  if (args.filesFrom && *args.filesFrom != "-") {
    listFile.open(*args.filesFrom, std::ios::binary);
    if (!listFile) {
      std::fprintf(stderr, "vimbo-tags: cannot read the list %s: %s\n",
                   Quoted(*args.filesFrom).c_str(), std::strerror(errno));
      return kExitUsage;
    }
  }

  vimbo::posix::SettingsStore store;
  if (args.contrast)
    return Deliver(args, vimbo::cli::ContrastReport((*args.contrast)[0], (*args.contrast)[1]));
  if (args.code) return Deliver(args, CodeText(args, *args.code, store));
  if (args.pick) {
    const vimbo::cli::PickOutcome picked = vimbo::cli::PickFromScreen();
    if (picked.kind == vimbo::cli::PickOutcome::Kind::kCancelled) return kExitUnreadable;
    if (picked.kind == vimbo::cli::PickOutcome::Kind::kFailed) {
      if (!picked.message.empty()) {
        std::fprintf(stderr, "vimbo-tags: cannot pick a colour: %s\n", picked.message.c_str());
      }
      return kExitUnreadable;
    }
    return Deliver(args, CodeText(args, picked.color, store));
  }
  // Lines go out in large writes.
  static char output[1 << 16];
  std::setvbuf(stdout, output, _IOFBF, sizeof output);
  std::istream* list = !args.filesFrom ? nullptr : *args.filesFrom == "-" ? &std::cin : &listFile;
  if (args.html5) {
    std::string copied;
    bool written = true;
    const bool allRead = vimbo::cli::WriteHtml5Tags(
        AllFiles(args, list), args.profile,
        [](const std::string& file, const vimbo::posix::PictureFileFault* fault) {
          std::string problem =
              fault ? ProblemText(*fault, kNotAWebPicture) : "no answer within the time limit";
          // What exactly the reader refused, where it says (an SVG's size in em).
          if (fault && fault->header.kind != vimbo::HeaderFault::Kind::kNone &&
              !fault->header.reason.empty()) {
            problem += ": " + std::string(fault->header.reason);
          }
          std::fprintf(stderr, "vimbo-tags: %s: %s\n", Quoted(file).c_str(), problem.c_str());
        },
        [&](std::string_view text) {
          if (args.copy) {
            copied = text;
          } else {
            written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
          }
        });
    const int status = allRead ? 0 : kExitUnreadable;
    if (args.copy) return Copy(copied, status);
    if (!written) return CannotWrite();
    return OutputWritten() ? status : CannotWrite();
  }
  std::string copied;
  Drop drop(args, store, args.copy ? &copied : nullptr);
  for (const std::string& file : args.files) drop.Add(file);
  if (list) AddListed(*list, drop);
  drop.Finish();
  if (args.copy) return Copy(copied, drop.allRead() ? 0 : kExitUnreadable);
  if (!OutputWritten()) return CannotWrite();
  return drop.allRead() ? 0 : kExitUnreadable;
}
