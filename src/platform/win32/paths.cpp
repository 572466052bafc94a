#include "platform/win32/paths.h"

#include "platform/win32/windows_api.h"

namespace vimbo::win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// \\server\share, //server/share and the system's own \\?\ and \\.\ forms.
bool StartsWithTwoSeparators(const std::wstring& path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

bool IsDrivePath(const std::wstring& path) {
  return path.size() >= 3 &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && IsSeparator(path[2]);
}

// The absolute, normalised form of a path (a string operation: the file
// system is not asked); empty when the path has none.
std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return {};
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

std::wstring EncodedAddress(const std::wstring& address) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring encoded;
  encoded.reserve(address.size());
  for (wchar_t c : address) {
    if (c == L'"' || c < 0x20 || c == 0x7F) {
      encoded += L'%';
      encoded += kHex[(c >> 4) & 0xF];
      encoded += kHex[c & 0xF];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace

std::wstring ExtendedLengthPath(const std::wstring& path) {
  if (path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' &&
      (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\') {
    return path;
  }
  const std::wstring full = FullPath(path);
  if (full.size() < MAX_PATH) return path;
  if (IsDrivePath(full)) return L"\\\\?\\" + full;
  if (StartsWithTwoSeparators(full)) return L"\\\\?\\UNC\\" + full.substr(2);
  return path;
}

std::optional<std::wstring> ShellTarget(const std::wstring& target) {
  if (IsShellAddress(FromWide(target))) return EncodedAddress(target);
  // Checked as text before the file system is asked anything: asking about
  // \\server\share\... would already connect to that machine.
  if (StartsWithTwoSeparators(target)) return std::nullopt;
  const std::wstring full = FullPath(target);
  if (!IsDrivePath(full)) return std::nullopt;
  const DWORD attributes = GetFileAttributesW(ExtendedLengthPath(full).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  return full;
}

}  // namespace vimbo::win32
