// Fuzzes the reader of dragged address lists: any bytes must give a list of
// absolute, NUL-free UTF-8 paths and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/drop_uri_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const vimbo::Text& path : vimbo::LocalFilesOfUriList(bytes)) {
    if (path.empty() || path.front() != u'/') std::abort();
    if (path.find(u'\0') != vimbo::Text::npos) std::abort();
    if (vimbo::FromUtf8(vimbo::ToUtf8(path)) != path) std::abort();
  }
  return 0;
}
