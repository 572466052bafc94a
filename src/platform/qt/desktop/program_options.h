// The command-line texts the program answers by itself, without starting
// the window or asking a running copy anything: --help and --version. Any
// other text is the program's command line as ever.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace vimbo::qt {

std::string UsageText();
// The version box's numbers: "vimbo-color 1.3.3".
std::string VersionText();

// When the only argument is --help or --version: prints the answer to out
// and gives the exit status (0).
std::optional<int> AnswerInfoRequest(int argc, char** argv, std::FILE* out);

}  // namespace vimbo::qt
