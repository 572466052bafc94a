/*
 * Cuts the program name and the blanks after it off a raw command line.
 */
#include "platform/win32/CommandLine.h"

namespace vimbo::win32 {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::wstring ArgumentsAfterProgramName(std::wstring_view commandLine) {
  std::size_t at = 0;
  // A quoted name may hold blanks: "a b" -x gives -x. Without a closing quote the whole line
  // counts as the name.
  if (!commandLine.empty() && commandLine[0] == L'"') {
    std::size_t close = commandLine.find(L'"', 1);
    at = close == std::wstring_view::npos ? commandLine.size() : close + 1;
  } else {
    while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
  }
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  return std::wstring(commandLine.substr(at));
}

}  // namespace vimbo::win32
