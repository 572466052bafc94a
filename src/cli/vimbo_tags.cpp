// vimbo-tags [--mode 0|1|2|3] FILE...
// vimbo-tags --code R G B [--form 0|1|2|3]
//
// Writes to standard output exactly the text that the desktop program would
// put on the clipboard: for FILE..., the copy text of a drop of those files
// in that order; for --code, the copy step's wrapping of that colour. The
// options default to the stored ones, read as the program reads them.

#include <QFile>
#include <QLoggingCategory>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/color_code.h"
#include "core/copy_forms.h"
#include "core/image_tags.h"
#include "core/text.h"
#include "platform/parallel_measure.h"
#include "platform/qt/services/picture_loader.h"
#include "platform/qt/services/qt_text.h"
#include "platform/qt/services/settings_store.h"

namespace {

using vimbo::Text;

constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: vimbo-tags [--mode 0|1|2|3] FILE... | vimbo-tags --code R G B [--form 0|1|2|3]";

// The copy buffer's text before anything was ever written into it.
constexpr char16_t kFreshCopyBuffer[] = u"Text1\r\n";

struct Arguments {
  std::optional<Text> mode;  // --mode
  std::optional<Text> form;  // --form
  std::optional<std::array<int, 3>> code;
  std::vector<std::string> files;
  bool help = false;
};

struct UsageError {
  std::string message;
};

bool IsOptionText(const std::string& value) {
  return value == "0" || value == "1" || value == "2" || value == "3";
}

int ParseComponent(const std::string& value) {
  if (value.empty() || value.size() > 3 ||
      value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) > 255) {
    throw UsageError{"a colour component must be a whole number from 0 to 255, not '" + value +
                     "'"};
  }
  return std::stoi(value);
}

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
    } else if (arg == "--mode" || arg == "--form") {
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a value 0, 1, 2 or 3"};
      const std::string& value = args[++i];
      if (!IsOptionText(value)) {
        throw UsageError{arg + " must be 0, 1, 2 or 3, not '" + value + "'"};
      }
      (arg == "--mode" ? parsed.mode : parsed.form) = vimbo::FromUtf8(value);
    } else if (arg == "--code") {
      if (parsed.code) throw UsageError{"--code given twice"};
      if (i + 3 >= args.size()) throw UsageError{"--code needs three components R G B"};
      parsed.code = {ParseComponent(args[i + 1]), ParseComponent(args[i + 2]),
                     ParseComponent(args[i + 3])};
      i += 3;
    } else {
      throw UsageError{"unknown option '" + arg + "'"};
    }
  }
  if (parsed.help) return parsed;
  if (parsed.code) {
    if (!parsed.files.empty()) throw UsageError{"--code takes no files"};
    if (parsed.mode) throw UsageError{"--mode goes with files, not with --code"};
  } else {
    if (parsed.form) throw UsageError{"--form goes with --code"};
    if (parsed.files.empty()) throw UsageError{"no files given"};
  }
  return parsed;
}

// The copy step of the colour-code mode.
Text CodeText(const Arguments& args, vimbo::QtSettingsStore& store) {
  const auto& [red, green, blue] = *args.code;
  const Text code = u"#" + vimbo::HexByte(red) + vimbo::HexByte(green) + vimbo::HexByte(blue);
  const Text form = args.form ? *args.form : store.Read(u"ColorMode", u"0");
  // A stored text without a form leaves the copy buffer as it was, which in
  // a run of its own is its first text.
  return vimbo::WrapColorCode(form, code).value_or(kFreshCopyBuffer);
}

// The drop: one line for each picture that can be measured, in order.
Text DropText(const Arguments& args, vimbo::QtSettingsStore& store, bool& allRead) {
  std::vector<Text> paths;
  std::vector<Text> pictures;
  for (const std::string& file : args.files) {
    paths.push_back(vimbo::FromQString(QFile::decodeName(file.c_str())));
    if (vimbo::IsPicturePath(paths.back())) pictures.push_back(paths.back());
  }
  // Measured ahead on worker threads, each file within the time limit: a
  // file on a hung mount is reported as unreadable instead of stopping us.
  const unsigned threads = vimbo::MeasuringThreads(pictures.size());
  vimbo::ParallelMeasure measuring(std::move(pictures), vimbo::LoadPictureQt,
                                   vimbo::kMeasureTimeLimit, threads);
  measuring.Wait();
  const vimbo::MeasuredPictures measured = measuring.Results();
  Text copy;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& file = args.files[i];
    const Text& path = paths[i];
    if (!vimbo::IsPicturePath(path)) continue;
    const std::optional<vimbo::LoadedPicture> picture = *measured.Find(path);
    if (!picture) {
      std::fprintf(stderr, "vimbo-tags: cannot read '%s' as a JPEG, GIF or BMP picture\n",
                   file.c_str());
      allRead = false;
      continue;
    }
    const vimbo::PictureSize fitted = vimbo::FitOrKeep({picture->widthTwips, picture->heightTwips});
    const Text mode = args.mode ? *args.mode : store.Read(u"IMGMode", u"0");
    copy += vimbo::ImageCopyLine(mode, vimbo::TakeFileName(path), fitted);
  }
  return copy;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  try {
    args = Parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "vimbo-tags: %s (%s)\n", error.message.c_str(), kUsage);
    return kExitUsage;
  }
  if (args.help) {
    std::printf("%s\n", kUsage);
    return 0;
  }

  // Each unreadable picture gets a message of our own; the decoders' own
  // warnings would only repeat it.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));

  vimbo::QtSettingsStore store;
  bool allRead = true;
  const std::string out =
      vimbo::ToUtf8(args.code ? CodeText(args, store) : DropText(args, store, allRead));
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vimbo-tags: cannot write the output\n");
    return kExitUnreadable;
  }
  return allRead ? 0 : kExitUnreadable;
}
