/*
 * Builds test pictures from plain arithmetic and turns them into BMP, GIF and JPEG bytes in
 * memory. Indexed and Coloured fill a Picture with either indices or colours; Bmp and Gif encode
 * it, and both find a pixel at y * width + x. Bmp encodes the pixels first, because its headers
 * hold their size. Jpeg starts from a QImage instead, and JpegEighth decodes such bytes again at
 * reduced size. Both JPEG functions route libjpeg's errors through JpegError and a longjmp back
 * into their own frame, where they clean up.
 */
#include "preview_pictures.h"

#include <gif_lib.h>
// libjpeg's header needs the standard declarations before it.
#include <jpeglib.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>

namespace pictures {

namespace {

// Lowest byte first, keeping only `size` bytes: 0x1234 with size 2 appends 34 12. A negative
// number cast to unsigned comes out as two's complement, which Bmp relies on for the height of
// top-down bitmaps.
void Le(QByteArray& b, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) b.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Overwrites four bytes that must already exist; Bmp uses it for the file size, known only at the
// end.
void SetLe32(QByteArray& b, int at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An 8-bit channel placed in a mask of any width.
std::uint32_t Pack(int channel, std::uint32_t mask) {
  // An absent channel adds nothing. Without this return, countr_zero(0) would give 32, and
  // shifting a 32-bit value by that is undefined.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  // The width assumes the mask's set bits are contiguous. With mask 0x03E0 the shift is 5 and the
  // width 5, so channel 200 becomes 200 >> 3 = 25, placed as 0x0320. Wider masks get zeros in the
  // low bits: 255 in ten bits is 1020.
  const int bits = std::bit_width(mask >> shift);
  const std::uint32_t value = bits <= 8 ? static_cast<std::uint32_t>(channel) >> (8 - bits)
                                        : static_cast<std::uint32_t>(channel) << (bits - 8);
  return (value << shift) & mask;
}

// Without bit fields the colour masks are fixed: 5-5-5 for 16 bits, 8-8-8 above. The alpha mask is
// still taken from the kind at 32 bits, so a picture can carry alpha with compression 0.
std::array<std::uint32_t, 4> PixelMasks(const BmpKind& kind) {
  if (kind.compression == 3) return kind.masks;
  if (kind.bits == 16) return {0x7C00, 0x03E0, 0x001F, 0};
  return {0xFF0000, 0xFF00, 0xFF, kind.bits == 32 ? kind.masks[3] : 0};
}

QByteArray Row(const Picture& p, const BmpKind& kind, int y) {
  QByteArray row;
  const int bits = kind.bits;
  if (bits <= 8) {
    std::uint32_t acc = 0;
    int filled = 0;
    for (int x = 0; x < p.width; ++x) {
      // The leftmost pixel ends up in the highest bits: at 4 bits, indices 3 and 10 give 0x3A.
      // Nothing masks the index, so one too large for `bits` would spill into its neighbour.
      acc = acc << bits | p.indices[static_cast<std::size_t>(y * p.width + x)];
      filled += bits;
      if (filled == 8) {
        row.append(static_cast<char>(acc));
        acc = 0;
        filled = 0;
      }
    }
    // A part-filled last byte is moved up to the high bits. Ten pixels at 1 bit leave two bits
    // over, shifted left by 6.
    if (filled > 0) row.append(static_cast<char>(acc << (8 - filled)));
  } else {
    const std::array<std::uint32_t, 4> masks = PixelMasks(kind);
    for (int x = 0; x < p.width; ++x) {
      const QRgb c = p.colours[static_cast<std::size_t>(y * p.width + x)];
      const std::uint32_t value = Pack(qRed(c), masks[0]) | Pack(qGreen(c), masks[1]) |
                                  Pack(qBlue(c), masks[2]) | Pack(qAlpha(c), masks[3]);
      // Lowest byte first means the default 24-bit masks produce blue, green, red in the file.
      Le(row, value, bits / 8);
    }
  }
  while (row.size() % 4 != 0) row.append('\0');
  return row;
}

// Runs of two or more as counts, other stretches as literal runs.
QByteArray RunLengthRow(const Picture& p, bool fourBits, int y) {
  QByteArray out;
  // The row is returned without an end marker; Bmp appends it, since only Bmp knows which row is
  // last.
  const std::uint8_t* px = &p.indices[static_cast<std::size_t>(y * p.width)];
  int x = 0;
  while (x < p.width) {
    int run = 1;
    while (x + run < p.width && run < 255 && px[x + run] == px[x]) ++run;
    // The count is one byte, hence the limit of 255. With four bits the index fills both halves of
    // the value byte, since a decoder alternates between them: three pixels of 5 become 03 55, or
    // 03 05 with eight bits.
    if (run >= 2) {
      out.append(static_cast<char>(run));
      out.append(static_cast<char>(fourBits ? (px[x] << 4 | px[x]) : px[x]));
      x += run;
      continue;
    }
    int literal = 1;
    // Stops before a pixel that equals its successor, leaving that pair to the next pass as a run.
    // The row's last pixel has no successor and is always accepted, up to the limit of 255.
    while (x + literal < p.width && literal < 255 &&
           (x + literal + 1 >= p.width || px[x + literal] != px[x + literal + 1])) {
      ++literal;
    }
    // After a zero byte, the values 0, 1 and 2 mean end of line, end of bitmap and a position
    // jump, so literal runs start at three. Shorter stretches go out as runs of one, a pixel at a
    // time: 1 2 2 with eight bits becomes 01 01 02 02.
    if (literal < 3) {
      out.append('\1');
      out.append(static_cast<char>(fourBits ? (px[x] << 4 | px[x]) : px[x]));
      x += 1;
      continue;
    }
    out.append('\0');
    out.append(static_cast<char>(literal));
    int bytes = 0;
    for (int i = 0; i < literal; i += fourBits ? 2 : 1, ++bytes) {
      const int high = px[x + i];
      const int low = fourBits && i + 1 < literal ? px[x + i + 1] : 0;
      out.append(static_cast<char>(fourBits ? (high << 4 | low) : high));
    }
    // Literal data must fill an even number of bytes. Five 4-bit pixels 1 2 3 4 5 give 00 05 12 34
    // 50 and then a 00 as padding.
    if (bytes % 2 == 1) out.append('\0');
    x += literal;
  }
  return out;
}

// UserData is the QByteArray given to EGifOpen. Returning the full size tells giflib that the
// write succeeded.
int GifOut(GifFileType* gif, const GifByteType* bytes, int size) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), size);
  return size;
}

// giflib accepts only powers of two as map sizes, so five colours become eight entries, the spare
// ones black. `reversed` complements each colour and keeps the order of entries. The caller must
// free the result.
ColorMapObject* MapOf(const std::vector<QRgb>& palette, bool reversed) {
  const int size = static_cast<int>(std::bit_ceil(std::max<std::size_t>(2, palette.size())));
  std::vector<GifColorType> colours(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const QRgb c =
        reversed ? qRgb(255 - qRed(palette[i]), 255 - qGreen(palette[i]), 255 - qBlue(palette[i]))
                 : palette[i];
    colours[i] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                  static_cast<GifByteType>(qBlue(c))};
  }
  return GifMakeMapObject(size, colours.data());
}

}  // namespace

Picture Indexed(int width, int height, int paletteSize) {
  Picture p{width, height, {}, {}, {}};
  // The multipliers are odd, so within 256 entries no channel value repeats and all colours
  // differ. Entry 0 is (30, 40, 90), entry 1 is (127, 97, 241).
  for (int i = 0; i < paletteSize; ++i) {
    p.palette.push_back(qRgb((i * 97 + 30) % 256, (i * 57 + 40) % 256, (i * 151 + 90) % 256));
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int step = (x * 7 + y * 3) % 11 == 0 ? 1 : 0;
      // Blocks of 9 by 7 pixels give runs, and `step` disturbs one pixel in eleven along a row, so
      // run-length coding meets both runs and literals. The palette size must be 1 to 256: zero
      // would divide by zero, and more would not fit a byte.
      p.indices.push_back(static_cast<std::uint8_t>((x / 9 + (y / 7) * 3 + step) % paletteSize));
    }
  }
  return p;
}

Picture Coloured(int width, int height, bool withAlpha) {
  Picture p{width, height, {}, {}, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The last column reaches exactly 255; at width 5, x = 2 gives 127. The max keeps a picture
      // one pixel wide or high from dividing by zero.
      const int r = x * 255 / std::max(1, width - 1);
      const int g = y * 255 / std::max(1, height - 1);
      const int b = (x / 3 + y / 3) % 2 != 0 ? 200 : 40;
      const int a = withAlpha ? 255 - r : 255;
      p.colours.push_back(qRgba(r, g, b, a));
    }
  }
  return p;
}

QByteArray Bmp(const Picture& p, const BmpKind& kind) {
  const bool core = kind.headerSize == 12;
  const bool runLength = kind.compression == 1 || kind.compression == 2;
  QByteArray pixels;
  for (int i = 0; i < p.height; ++i) {
    // Bitmaps are stored from the bottom row up unless marked top-down, while Picture starts at
    // the top.
    const int y = kind.topDown ? i : p.height - 1 - i;
    if (runLength) {
      pixels += RunLengthRow(p, kind.compression == 2, y);
      pixels += QByteArray::fromHex(i + 1 < p.height ? "0000" : "0001");
    } else {
      pixels += Row(p, kind, y);
    }
  }

  QByteArray info;
  Le(info, static_cast<std::uint32_t>(kind.headerSize), 4);
  if (core) {
    Le(info, static_cast<std::uint32_t>(p.width), 2);
    Le(info, static_cast<std::uint32_t>(p.height), 2);
    Le(info, 1, 2);
    Le(info, static_cast<std::uint32_t>(kind.bits), 2);
  } else {
    Le(info, static_cast<std::uint32_t>(p.width), 4);
    Le(info, static_cast<std::uint32_t>(kind.topDown ? -p.height : p.height), 4);
    Le(info, 1, 2);
    Le(info, static_cast<std::uint32_t>(kind.bits), 2);
    // Each longer header adds fields to the shorter ones, and the 16-byte one ends before these.
    // Whatever is not set explicitly is filled with zeros up to headerSize.
    if (kind.headerSize >= 40) {
      Le(info, static_cast<std::uint32_t>(kind.compression), 4);
      Le(info, static_cast<std::uint32_t>(pixels.size()), 4);
      Le(info, 2835, 4);
      Le(info, 2835, 4);
      Le(info, static_cast<std::uint32_t>(kind.coloursUsed), 4);
      Le(info, 0, 4);
    }
    if (kind.headerSize >= 52) {
      for (int i = 0; i < 3; ++i) Le(info, kind.masks[static_cast<std::size_t>(i)], 4);
    }
    if (kind.headerSize >= 56) Le(info, kind.masks[3], 4);
    if (kind.headerSize >= 108) Le(info, 0x73524742, 4);  // sRGB
  }
  while (info.size() < kind.headerSize) info.append('\0');
  // A 40-byte header has no room for masks, so they follow it. Being part of `info`, they are
  // counted in the pixel offset.
  if (kind.headerSize == 40 && kind.compression == 3) {
    for (int i = 0; i < 3; ++i) Le(info, kind.masks[static_cast<std::size_t>(i)], 4);
  }
  if (kind.bits <= 8) {
    // With coloursUsed at 0 the table is full: 4 bits give 16 entries, and a palette of five is
    // followed by 11 black ones.
    const int colours = kind.coloursUsed != 0 ? kind.coloursUsed : 1 << kind.bits;
    for (int i = 0; i < colours; ++i) {
      const QRgb c = i < static_cast<int>(p.palette.size()) ? p.palette[static_cast<std::size_t>(i)]
                                                            : qRgb(0, 0, 0);
      info.append(static_cast<char>(qBlue(c)));
      info.append(static_cast<char>(qGreen(c)));
      info.append(static_cast<char>(qRed(c)));
      if (!core) info.append('\0');
    }
  }

  QByteArray file("BM");
  Le(file, 0, 4);
  Le(file, 0, 4);
  // The offset of the pixels: 14 bytes of file header plus everything in `info`, so 54 for a plain
  // 24-bit bitmap with a 40-byte header.
  Le(file, static_cast<std::uint32_t>(14 + info.size()), 4);
  file += info + pixels;
  SetLe32(file, 2, static_cast<std::uint32_t>(file.size()));
  return file;
}

QByteArray Gif(const Picture& p, int screenWidth, int screenHeight, int background,
               const std::vector<GifFrame>& frames) {
  QByteArray out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifOut, &error);
  if (gif == nullptr) throw std::runtime_error("EGifOpen");
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MapOf(p.palette, false);
  ColorMapObject* local = MapOf(p.palette, true);
  EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, background, global);
  std::vector<GifPixelType> line(static_cast<std::size_t>(p.width));
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const GifFrame& frame = frames[f];
    if (frame.transparent >= 0) {
      // Flags with the transparency bit set, a delay of 10 hundredths of a second, and the
      // transparent index. The block applies to the image that follows, so it has to precede the
      // image descriptor.
      const GifByteType control[4] = {1, 10, 0, static_cast<GifByteType>(frame.transparent)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, frame.left, frame.top, p.width, p.height, frame.interlaced,
                     frame.localPalette ? local : nullptr);
    std::vector<int> order;
    if (frame.interlaced) {
      // giflib does not reorder lines for an interlaced image, so they are supplied in the order
      // of the four passes. A height of 10 gives 0 8, 4, 2 6, 1 3 5 7 9.
      for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < p.height; y += step) order.push_back(y);
      }
    } else {
      for (int y = 0; y < p.height; ++y) order.push_back(y);
    }
    for (const int y : order) {
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t index = p.indices[static_cast<std::size_t>(y * p.width + x)];
        // Mirrors the index within the palette's real size, not the rounded map size: with four
        // colours, 1 becomes 2.
        line[static_cast<std::size_t>(x)] =
            f == 0 ? index : static_cast<GifPixelType>(p.palette.size() - 1 - index);
      }
      EGifPutLine(gif, line.data(), p.width);
    }
  }
  // Closing writes the trailer through GifOut, so `out` is complete only afterwards. giflib keeps
  // its own copies of the colour maps, which leaves these two to be freed here.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

namespace {

// The manager must stay the first member: libjpeg hands back a pointer to it, and JumpOnError
// casts that to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default ends the process.
[[noreturn]] void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

}  // namespace

QByteArray Jpeg(const QImage& source, const JpegKind& kind) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpOnError;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<jpeg_scan_info> script;
  std::vector<JSAMPLE> row;
  // Errors after this point land here. The vectors are declared above it because a longjmp that
  // skips a destructor is undefined. `info` starts zeroed, so destroying it works even if creating
  // it failed.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(out);
    throw std::runtime_error("libjpeg could not write the picture");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(image.width());
  info.image_height = static_cast<JDIMENSION>(image.height());
  const bool cmyk = kind.space == JpegSpace::kAdobeCmyk || kind.space == JpegSpace::kYcck;
  info.input_components = kind.space == JpegSpace::kGrey ? 1 : cmyk ? 4 : 3;
  info.in_color_space = kind.space == JpegSpace::kGrey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that comes first. Grey and YCbCr keep the default
  // file space; the other cases override it below.
  jpeg_set_defaults(&info);
  switch (kind.space) {
    case JpegSpace::kAdobeRgb:
      jpeg_set_colorspace(&info, JCS_RGB);
      break;
    case JpegSpace::kAdobeCmyk:
      jpeg_set_colorspace(&info, JCS_CMYK);
      break;
    case JpegSpace::kYcck:
      jpeg_set_colorspace(&info, JCS_YCCK);
      break;
    default:
      break;
  }
  jpeg_set_quality(&info, kind.quality, TRUE);
  // This has to follow the colour space calls, which reset the sampling factors. A list with just
  // {2, 2} halves the chroma of a YCbCr picture both ways, as the components not listed get 1 by
  // 1.
  for (int i = 0; i < info.num_components; ++i) {
    const bool given = i < static_cast<int>(kind.sampling.size());
    info.comp_info[i].h_samp_factor = given ? kind.sampling[static_cast<std::size_t>(i)].first : 1;
    info.comp_info[i].v_samp_factor = given ? kind.sampling[static_cast<std::size_t>(i)].second : 1;
  }
  info.restart_interval = static_cast<unsigned>(kind.restartInterval);
  if (kind.progressive && kind.scans.empty()) jpeg_simple_progression(&info);
  if (kind.progressive && !kind.scans.empty()) {
    for (const JpegScan& scan : kind.scans) {
      jpeg_scan_info s{};
      s.comps_in_scan = static_cast<int>(scan.components.size());
      for (std::size_t i = 0; i < scan.components.size(); ++i)
        s.component_index[i] = scan.components[i];
      s.Ss = scan.first;
      s.Se = scan.last;
      s.Ah = scan.high;
      s.Al = scan.low;
      script.push_back(s);
    }
    // libjpeg keeps this pointer, so it is taken after the last push_back, and `script` must stay
    // unchanged until compression ends.
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&info, TRUE);
  row.resize(static_cast<std::size_t>(image.width() * info.input_components));
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      JSAMPLE* p = &row[static_cast<std::size_t>(x * info.input_components)];
      const QRgb c = pixels[x];
      if (kind.space == JpegSpace::kGrey) {
        p[0] = static_cast<JSAMPLE>(qGray(c));
        continue;
      }
      p[0] = static_cast<JSAMPLE>(qRed(c));
      p[1] = static_cast<JSAMPLE>(qGreen(c));
      p[2] = static_cast<JSAMPLE>(qBlue(c));
      // Runs from 255 down to 136 along diagonals; at x = 10, y = 60 it is 255 - 130 % 120 = 245.
      // High means little ink.
      if (cmyk) p[3] = static_cast<JSAMPLE>(255 - (x + 2 * y) % 120);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copies the buffer, which jpeg_mem_dest allocated with malloc and which is final only after
  // jpeg_finish_compress.
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  std::free(out);
  return bytes;
}

QImage JpegEighth(const QByteArray& jpeg) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpOnError;
  QImage image;
  std::vector<JSAMPLE> row;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    // A JPEG that cannot be decoded gives a null image, where Jpeg throws.
    return QImage();
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // Set between reading the header, which resets the scale, and starting decompression, which
  // fixes the output size. Sizes round up: 100 pixels become 13.
  info.scale_num = 1;
  info.scale_denom = 8;
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-component pictures are finished by
  // hand in the loop.
  info.out_color_space = info.num_components == 1   ? JCS_GRAYSCALE
                         : info.num_components == 4 ? JCS_CMYK
                                                    : JCS_RGB;
  jpeg_start_decompress(&info);
  image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                 QImage::Format_RGB32);
  row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    // Read before jpeg_read_scanlines, which advances the counter.
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const JSAMPLE* p = &row[static_cast<std::size_t>(x * info.output_components)];
      if (info.output_components == 1) {
        out[x] = qRgb(p[0], p[0], p[0]);
      } else if (info.output_components == 4) {
        // With inverted ink, 255 is none, so multiplying by black darkens: 200 with black 245
        // gives 192.
        out[x] = qRgb(p[3] * p[0] / 255, p[3] * p[1] / 255, p[3] * p[2] / 255);
      } else {
        out[x] = qRgb(p[0], p[1], p[2]);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

}  // namespace pictures
