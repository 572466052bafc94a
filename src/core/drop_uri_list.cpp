#include "core/drop_uri_list.h"

#include <optional>
#include <string>

namespace vimbo {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// A "%" without two hexadecimal digits stays as it stands, as lenient
// readers of such lists take it.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int high = HexDigitValue(s[i + 1]);
      const int low = HexDigitValue(s[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The local path of one entry of the list, if it names a local file.
std::optional<Text> LocalPath(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || !EqualsIgnoringCase(uri.substr(0, colon), "file")) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !EqualsIgnoringCase(host, "localhost")) return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  // The query and fragment are no part of a file's name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (!rest.starts_with('/')) return std::nullopt;
  const std::string bytes = PercentDecoded(rest);
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  Text path = FromUtf8(bytes);
  // Bytes that are not UTF-8 name no file that can be opened by this name.
  if (ToUtf8(path) != bytes) return std::nullopt;
  return path;
}

}  // namespace

std::vector<Text> LocalFilesOfUriList(std::string_view uriList) {
  std::vector<Text> files;
  while (!uriList.empty()) {
    const std::size_t end = uriList.find('\n');
    const std::string_view line = Trimmed(uriList.substr(0, end));
    uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (std::optional<Text> path = LocalPath(line)) files.push_back(std::move(*path));
  }
  return files;
}

}  // namespace vimbo
