/*
 * Builds the help and version texts and prints one of them when the command line asks for it. An
 * empty result tells the caller to start as usual; a number is the exit status.
 */
#include "platform/qt/desktop/program_options.h"

#include <string_view>

#include "ui/identity.h"

namespace vimbo::qt {

std::string UsageText() {
  return "使い方 / Usage: vimbo-color [文書のパス / PATH]\n"
         "\n"
         "RGB のカラーコードと画像タグを作り、クリップボードに置きます。\n"
         "Makes RGB colour codes and image tags and puts them on the clipboard.\n"
         "\n"
         "  PATH       .txt .jpg .jpeg .htm .html の文書を関連付けられたアプリケーションで開いて"
         "から起動します\n"
         "             opens such a document with its application, then starts\n"
         "  --help     この説明を表示して終了します / shows this help and ends\n"
         "  --version  バージョンを表示して終了します / shows the version and ends\n";
}

std::string VersionText() {
  return "vimbo-color " + std::to_string(identity::kVersionMajor) + "." +
         std::to_string(identity::kVersionMinor) + "." +
         std::to_string(identity::kVersionRevision) + "\n";
}

std::optional<int> AnswerInfoRequest(int argc, char** argv, std::FILE* out) {
  // argv[0] is the program's name, so 2 means exactly one argument; "--help x" is left to the
  // normal start.
  if (argc != 2) return std::nullopt;
  const std::string_view arg = argv[1];
  std::string text;
  if (arg == "--help") {
    text = UsageText();
  } else if (arg == "--version") {
    text = VersionText();
  } else {
    return std::nullopt;
  }
  std::fputs(text.c_str(), out);
  // Flushing here brings out write errors, such as a full disk, as status 1.
  return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace vimbo::qt
