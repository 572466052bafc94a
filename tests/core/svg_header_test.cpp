/*
 * Checks that ReadSvgHeader finds the size of an SVG picture from the start of its text, and that
 * it says why when it refuses one. Read and Svg turn short attribute strings into whole documents,
 * so the tables hold only what varies. Accepted texts are compared by their Upright() size,
 * refused ones by the kind, reason and format left in the HeaderFault. EndlessSource never reports
 * an end, which shows how many bytes and calls the reader spends before it gives up.
 */
#include "core/svg_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vimbo {
namespace {

using Kind = HeaderFault::Kind;

// The span refers to the caller's text without copying it. A temporary such as prolog + svg is
// fine as an argument, since it lives until the full expression with the call has ended.
std::optional<PictureHeader> Read(std::string_view text, HeaderFault* fault = nullptr) {
  MemorySource source(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return ReadSvgHeader(source, fault);
}

// Starts with a blank because Svg puts it directly behind the tag name.
constexpr char kNs[] = " xmlns=\"http://www.w3.org/2000/svg\"";

std::string Svg(std::string_view attributes) {
  return std::string("<svg") + kNs + " " + std::string(attributes) + "><rect/></svg>";
}

TEST(SvgHeader, SizesInPixelsOrFromTheViewBox) {
  struct Case {
    std::string text;
    PixelSize size;
  };
  // A single side takes the other from the viewBox: width 600 on a box of 300 by 150 gives 600 *
  // 150 / 300 = 300, and height 50 gives a width of 100. In "-10-10 300 150" the second minus sign
  // alone parts the first two numbers. A damaged viewBox does no harm while both sides are given.
  const Case cases[] = {
      {Svg("width=\"120\" height=\"80\""), {120, 80}},
      {Svg("width='120px' height='80PX'"), {120, 80}},
      {Svg("height = \" 80 \"\n\twidth=\"+1.2e2\""), {120, 80}},
      {Svg("viewBox=\"0 0 300 150\""), {300, 150}},
      {Svg("viewBox=\"-10,-10,300,150\""), {300, 150}},
      {Svg("viewBox=\"-10-10 300 150\""), {300, 150}},
      {Svg("viewBox=\"0 0 300 150\" width=\"600\""), {600, 300}},  // the proportions kept
      {Svg("viewBox=\"0 0 300 150\" height=\"50\""), {100, 50}},
      {Svg("width=\"10\" height=\"10\" viewBox=\"0 0 300 150\""), {10, 10}},
      {Svg("width=\"10\" height=\"10\" viewBox=\"nonsense\""), {10, 10}},  // not needed
      // Rounded half up.
      {Svg("width=\"10.5\" height=\"10.49\""), {11, 10}},
      {Svg("viewBox=\"0 0 0.5 2.5\""), {1, 3}},
      {Svg("width=\".5\" height=\"1e0\""), {1, 1}},
      // Prefixed, self-closing, with other attributes.
      {"<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"7\" height=\"9\"/>", {7, 9}},
      {Svg("version=\"1.1\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"7\" height=\"9\""),
       {7, 9}},
  };
  for (const Case& c : cases) {
    HeaderFault fault;
    const std::optional<PictureHeader> header = Read(c.text, &fault);
    // Has to be an ASSERT, since the lines after it dereference the header.
    ASSERT_TRUE(header) << c.text << ": " << fault.reason;
    EXPECT_EQ(header->format, PictureFormat::kSvg);
    EXPECT_EQ(header->Upright(), c.size) << c.text;
  }
}

TEST(SvgHeader, WhatMayComeBeforeTheRootIsPassedOverUnread) {
  // Differs from the 1 by 1 picture inside the comment below, so taking that one for the root
  // would show in the size.
  const std::string svg = Svg("width=\"64\" height=\"32\"");
  const std::string prologs[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n",
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>",  // a UTF-8 byte order mark
      "\n\n  <!-- <svg width=\"1\" height=\"1\"> -- not the root -->",
      "<?xml-stylesheet href=\"a.css\" type=\"text/css\"?>",
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">",
      // An internal subset with quoted marks and comments that hold '>' and
      // ']': its entities are never expanded.
      "<!DOCTYPE svg [ <!ENTITY w \"1>2]\"> <!-- ]> --> <!ATTLIST svg x CDATA '>'> ]>",
  };
  for (const std::string& prolog : prologs) {
    HeaderFault fault;
    const std::optional<PictureHeader> header = Read(prolog + svg, &fault);
    ASSERT_TRUE(header) << prolog << ": " << fault.reason;
    EXPECT_EQ(header->Upright(), (PixelSize{64, 32})) << prolog;
  }
}

TEST(SvgHeader, RefusalsSayWhy) {
  struct Case {
    std::string text;
    Kind kind;
    std::string_view reason;
  };
  // Left without its closing bracket, so that a case can end the text in the middle of the start
  // tag, which Svg always closes.
  const std::string inSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  // Where both sides are at fault, the reason names the width. A viewBox does not make up for a
  // width in percent. 1e300 still fits a double and 1e999 does not, yet both give the same reason.
  // The UTF-16 and gzip texts state their length because they hold zero bytes, at which a plain C
  // string would end.
  const Case cases[] = {
      {Svg("width=\"2em\" height=\"10\""), Kind::kDamaged, "width in em"},
      {Svg("width=\"10\" height=\"50%\""), Kind::kDamaged, "height in %"},
      {Svg("width=\"100%\" height=\"100%\" viewBox=\"0 0 10 10\""), Kind::kDamaged, "width in %"},
      {Svg("width=\"10mm\" height=\"10mm\""), Kind::kDamaged, "width in mm"},
      {Svg("width=\"1in\" height=\"1in\""), Kind::kDamaged, "width in in"},
      {Svg("width=\"10furlongs\" height=\"1\""), Kind::kDamaged, "width is not a length"},
      {Svg("width=\"auto\" height=\"1\""), Kind::kDamaged, "width is not a length"},
      {Svg("width=\"1.\" height=\"1\""), Kind::kDamaged, "width is not a length"},
      {Svg("width=\"-5\" height=\"1\""), Kind::kDamaged, "negative width"},
      {Svg("width=\"0\" height=\"1\""), Kind::kDamaged, "width of zero"},
      {Svg("width=\"0.4\" height=\"1\""), Kind::kDamaged, "width below half a pixel"},
      {Svg("width=\"1e300\" height=\"1\""), Kind::kDamaged, "width too large"},
      {Svg("width=\"1e999\" height=\"1\""), Kind::kDamaged, "width too large"},
      {Svg("width=\"&w;\" height=\"1\""), Kind::kDamaged, "entity in width"},
      {Svg(""), Kind::kDamaged, "no size"},
      {Svg("width=\"10\""), Kind::kDamaged, "no height"},
      {Svg("height=\"10\""), Kind::kDamaged, "no width"},
      {Svg("viewBox=\"0 0 0 10\""), Kind::kDamaged, "viewBox of zero size"},
      {Svg("viewBox=\"0 0 -1 10\""), Kind::kDamaged, "negative viewBox size"},
      {Svg("viewBox=\"0 0 10\""), Kind::kDamaged, "damaged viewBox"},
      {Svg("viewBox=\"0 0 10 10 10\""), Kind::kDamaged, "damaged viewBox"},
      {Svg("width=\"1\" width=\"2\" height=\"1\""), Kind::kDamaged, "an attribute given twice"},
      {Svg("width=\"1\"height=\"1\""), Kind::kDamaged, "damaged svg start tag"},
      {Svg("width=1 height=1"), Kind::kDamaged, "damaged svg start tag"},
      {Svg("width=\"1<\" height=\"1\""), Kind::kDamaged, "damaged svg start tag"},
      {"<svg width=\"1\" height=\"1\"/>", Kind::kDamaged,
       "the svg element is not in the SVG namespace"},
      {"<svg xmlns=\"http://www.w3.org/2000/svgx\" width=\"1\" height=\"1\"/>", Kind::kDamaged,
       "the svg element is not in the SVG namespace"},
      {inSvg + " width=\"1\" heig", Kind::kCutShort, "the file ends inside the svg start tag"},
      {inSvg + " width=\"1", Kind::kCutShort, "the file ends inside the svg start tag"},
      {inSvg + " width=\"1\" /", Kind::kCutShort, "the file ends inside the svg start tag"},
      {"<?xml version=\"1.0\"?><!-- <svg>", Kind::kNotAPicture,
       "the file ends before its root element"},
      {"<html><svg width=\"1\" height=\"1\"/></html>", Kind::kNotAPicture,
       "the root element is not svg"},
      {"<svgx width=\"1\" height=\"1\"/>", Kind::kNotAPicture, "the root element is not svg"},
      {"text <svg/>", Kind::kNotAPicture, "no markup"},
      {std::string("\xFF\xFE<\0s\0v\0g\0", 10), Kind::kNotAPicture, "UTF-16 text is not read"},
      {std::string("\x1F\x8B\x08\0", 4), Kind::kNotAPicture, "gzip'd (SVGZ) files are not read"},
  };
  for (const Case& c : cases) {
    HeaderFault fault;
    EXPECT_FALSE(Read(c.text, &fault)) << c.text;
    EXPECT_EQ(fault.kind, c.kind) << c.text;
    EXPECT_EQ(fault.reason, c.reason) << c.text;
    // Only a text taken for SVG names kSvg in its fault; for anything else kJpeg is expected,
    // whatever the bytes were.
    EXPECT_EQ(fault.format,
              c.kind == Kind::kNotAPicture ? PictureFormat::kJpeg : PictureFormat::kSvg)
        << c.text;
  }
}

// A source of endless bytes that counts what is read from it.
class EndlessSource : public ByteSource {
 public:
  explicit EndlessSource(std::string start, char fill) : start_(std::move(start)), fill_(fill) {}
  // Fills every request completely, so the reader never learns of an end and must stop by its own
  // budget. With the start "<!-- " offsets 0 to 4 give those characters and offset 5 onwards gives
  // the fill.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    ++reads;
    for (std::size_t i = 0; i < into.size(); ++i) {
      into[i] = offset + i < start_.size() ? static_cast<std::uint8_t>(start_[offset + i])
                                           : static_cast<std::uint8_t>(fill_);
    }
    // Counts bytes handed out, not distinct offsets, so reading a block again would also raise the
    // total.
    read += into.size();
    return into.size();
  }
  std::uint64_t read = 0;
  int reads = 0;

 private:
  std::string start_;
  char fill_;
};

TEST(SvgHeader, ReadsNoMoreThanItsBudget) {
  struct Case {
    std::string start;
    char fill;
    Kind kind;
    std::string_view reason;
  };
  // Each fill byte can never close what the start opened: dashes without a '>', blanks without a
  // ']', letters without a quote. Once the svg tag has been seen the fault is kDamaged, before
  // that kNotAPicture.
  const Case cases[] = {
      {"<!-- ", '-', Kind::kNotAPicture, "no root element within the first 64 KiB"},
      {"<!DOCTYPE svg [", ' ', Kind::kNotAPicture, "no root element within the first 64 KiB"},
      {std::string("<svg") + kNs + " data-x=\"", 'x', Kind::kDamaged,
       "the svg start tag does not end within the first 64 KiB"},
  };
  for (const Case& c : cases) {
    EndlessSource source(c.start, c.fill);
    HeaderFault fault;
    EXPECT_FALSE(ReadSvgHeader(source, &fault));
    EXPECT_EQ(fault.kind, c.kind) << c.start;
    EXPECT_EQ(fault.reason, c.reason) << c.start;
    EXPECT_EQ(source.read, kSvgHeadBytes) << c.start;
    // One call for each block of the budget: nothing is fetched twice or in smaller pieces.
    EXPECT_EQ(source.reads, static_cast<int>(kSvgHeadBytes / kHeaderBlockBytes)) << c.start;
  }
  // A root that ends just inside the budget is read.
  std::string late =
      "<!--" + std::string(kSvgHeadBytes - 200, '-') + "-->" + Svg("viewBox=\"0 0 5 6\"");
  // The comment marks take 7 bytes and the start tag 58, so the tag closes well within the 200
  // bytes kept free.
  EXPECT_EQ(Read(late)->Upright(), (PixelSize{5, 6}));
}

TEST(SvgHeader, EveryCutOfAFileIsRefusedOrMeasuredRight) {
  const std::string svg = "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a 'b'>]>" +
                          Svg("width=\"30\" height=\"20\"");
  // Runs over every proper prefix, from the empty text to the one that lacks only the last '>'.
  for (std::size_t n = 0; n < svg.size(); ++n) {
    HeaderFault fault;
    const std::optional<PictureHeader> header = Read(svg.substr(0, n), &fault);
    // A prefix that already holds the whole start tag may be measured, but then only as 30 by 20.
    // One that ends in width="3 must not come out as 3 wide.
    if (header) {
      EXPECT_EQ(header->Upright(), (PixelSize{30, 20})) << n;
    } else {
      EXPECT_FALSE(fault.reason.empty()) << n;
      // A cut file has to be told from a damaged one, so a side that has not arrived yet may not
      // be reported as missing.
      EXPECT_NE(fault.kind, Kind::kDamaged) << n;
    }
  }
}

}  // namespace
}  // namespace vimbo
