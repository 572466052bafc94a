/*
 * Moves one index past the program name and the blanks behind it, then copies the remainder.
 */
#include "core/command_line.h"

namespace vimbo {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

Text ArgumentsAfterProgramName(TextView commandLine) {
  std::size_t at = 0;
  if (!commandLine.empty() && commandLine[0] == u'"') {
    std::size_t close = commandLine.find(u'"', 1);
    // An unclosed name runs to the end, leaving an empty result.
    at = close == TextView::npos ? commandLine.size() : close + 1;
  } else {
    while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
  }
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  return Text(commandLine.substr(at));
}

}  // namespace vimbo
