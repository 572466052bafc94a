// The settings file reader on arbitrary bytes: it never fails on them, and
// what it writes back reads the same, a newly stored text included, and
// keeps what other sections hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings_ini.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vimbo::IniFile file = vimbo::IniFile::Parse(bytes);
  const std::optional<vimbo::Text> before = file.Value(u"VimboColor", u"IMGMode");
  const std::optional<vimbo::Text> other = file.Value(u"Other", u"k");

  // The first bytes, as UTF-8, are stored as a new text.
  const vimbo::Text text = vimbo::FromUtf8(bytes.substr(0, std::min<size_t>(size, 32)));
  file.SetValue(u"VimboColor", u"ColorMode", text);
  const vimbo::IniFile again = vimbo::IniFile::Parse(file.Serialize());
  Check(again.Value(u"VimboColor", u"ColorMode") == text);
  Check(again.Value(u"VimboColor", u"IMGMode") == before);
  Check(again.Value(u"Other", u"k") == other);
  Check(again.Serialize() == file.Serialize());
  return 0;
}
