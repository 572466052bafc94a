#include "core/web_picture_header.h"

#include <gtest/gtest.h>

#include <string>

#include "heif_bytes.h"
#include "picture_corpus.h"

namespace vimbo {
namespace {

namespace pb = picture_bytes;
using Kind = HeaderFault::Kind;

std::optional<PictureHeader> ReadAny(const pb::Bytes& bytes, HeaderFault* fault) {
  MemorySource source(bytes);
  return ReadAnyPictureHeader(source, fault);
}

TEST(WebPictureHeader, TheDesignsFormatsAreReadAsBefore) {
  // Whole and damaged JPEGs, GIFs and BMPs: the same header, or the same
  // fault, as the design's reader gives.
  for (const pb::NamedPicture& p : pb::SampleAndMutatedPictures()) {
    HeaderFault designFault, anyFault;
    MemorySource source(p.bytes);
    const std::optional<PictureHeader> design = ReadPictureHeader(source, &designFault);
    const std::optional<PictureHeader> any = ReadAny(p.bytes, &anyFault);
    ASSERT_EQ(any.has_value(), design.has_value()) << p.name;
    if (design) {
      EXPECT_EQ(any->format, design->format) << p.name;
      EXPECT_EQ(any->stored, design->stored) << p.name;
      EXPECT_EQ(any->orientation, design->orientation) << p.name;
    } else {
      EXPECT_EQ(anyFault.kind, designFault.kind) << p.name;
      EXPECT_EQ(anyFault.format, designFault.format) << p.name;
    }
  }
}

TEST(WebPictureHeader, TheFormatComesFromTheBytes) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"34\"></svg>";
  struct Case {
    const char* name;
    pb::Bytes bytes;
    std::optional<PictureFormat> format;
    PixelSize size;
  };
  const Case cases[] = {
      {"AVIF",
       heif_bytes::Heif({.primary = {.width = 90, .height = 60, .irot = 1}}),
       PictureFormat::kAvif,
       {60, 90}},
      {"HEIF",
       heif_bytes::Heif({.major = "heic", .compatible = {"mif1"}}),
       PictureFormat::kHeif,
       {640, 480}},
      {"SVG", pb::FromText(svg), PictureFormat::kSvg, {12, 34}},
      {"JPEG", pb::Jpeg(20, 10), PictureFormat::kJpeg, {20, 10}},
      {"a video", heif_bytes::Heif({.major = "isom", .compatible = {"mp41"}}), std::nullopt, {}},
      {"text", pb::FromText("width=\"1\" height=\"1\""), std::nullopt, {}},
      {"nothing", {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    HeaderFault fault;
    const std::optional<PictureHeader> header = ReadAny(c.bytes, &fault);
    if (!c.format) {
      EXPECT_FALSE(header) << c.name;
      EXPECT_EQ(fault.kind, Kind::kNotAPicture) << c.name;
      continue;
    }
    ASSERT_TRUE(header) << c.name << ": " << fault.reason;
    EXPECT_EQ(header->format, *c.format) << c.name;
    EXPECT_EQ(header->Upright(), c.size) << c.name;
  }
  HeaderFault fault;
  EXPECT_FALSE(ReadAny(pb::FromText("<svg width=\"1em\"/>"), &fault));
  EXPECT_EQ(fault.reason, "the svg element is not in the SVG namespace");
}

}  // namespace
}  // namespace vimbo
