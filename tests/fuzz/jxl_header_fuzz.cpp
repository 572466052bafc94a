// The JPEG XL header reader on any bytes.
#include "core/jxl_header.h"
#include "web_picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  web_picture_fuzz::CheckReader(
      [](vimbo::ByteSource& source, vimbo::HeaderFault* fault) {
        return vimbo::ReadJxlHeader(source, fault);
      },
      vimbo::PictureFormat::kJxl, data, size);
  return 0;
}
