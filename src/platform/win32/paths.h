// Paths and shell targets: long paths for opening files, and what the
// command-line hand-off may give the shell.
#pragma once

#include <optional>
#include <string>

namespace vimbo::win32 {

// The path in the extended-length form (\\?\C:\..., \\?\UNC\server\...)
// when its full form is too long for the system's ordinary path functions;
// any other path as it is.
std::wstring ExtendedLengthPath(const std::wstring& path);

// What the shell may be given for a target: an address (http:, https: or
// mailto:, in any case), quotation marks and control characters
// percent-encoded so that they cannot end the address inside the opening
// program's command line; or the full path of an existing local file.
// Nothing for anything else: another scheme, a folder, a missing file, or a
// path to another machine (\\server\...), which is not even looked at.
std::optional<std::wstring> ShellTarget(const std::wstring& target);

}  // namespace vimbo::win32
