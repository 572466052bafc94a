/*
 * Builds small HEIF files in memory from the inside out: each body is finished as a byte vector
 * before Box wraps it, because the size written in front must already be known. Heif drives the
 * work and joins the top-level boxes at the end. For each item it appends property boxes to a
 * shared ipco body and then writes their indices to ipma, with one running count across items
 * keeping the two in step.
 */
#include "heif_bytes.h"

#include <algorithm>

namespace heif_bytes {

void Put32(Bytes& b, std::uint32_t value) {
  // The shift has to be signed: it ends the loop by reaching -8. 640 is written as 00 00 02 80.
  for (int shift = 24; shift >= 0; shift -= 8)
    b.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Put16(Bytes& b, std::uint32_t value) {
  b.push_back(static_cast<std::uint8_t>(value >> 8));
  b.push_back(static_cast<std::uint8_t>(value));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

namespace {

void PutType(Bytes& b, std::string_view type) {
  // Exactly four characters are read, so a shorter type would be read past its end.
  for (std::size_t i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(type[i]));
}

// The properties of one item, appended to ipco; gives their indices.
std::vector<std::uint32_t> AddProperties(Bytes& ipco, std::uint32_t& count,
                                         const ItemProperties& item) {
  std::vector<std::uint32_t> indices;
  std::vector<Bytes> boxes;
  Bytes ispe;
  Put32(ispe, item.width);
  Put32(ispe, item.height);
  boxes.push_back(FullBox("ispe", 0, 0, ispe));
  // Transformations in the order they apply: clean aperture, turn, mirror.
  if (item.clap) {
    Bytes clap;
    // Negative values become two's complement: -1 is written as FF FF FF FF.
    for (const std::int64_t n : *item.clap) Put32(clap, static_cast<std::uint32_t>(n));
    boxes.push_back(Box("clap", clap));
  }
  if (item.irot) boxes.push_back(Box("irot", {static_cast<std::uint8_t>(*item.irot)}));
  if (item.imir) boxes.push_back(Box("imir", {static_cast<std::uint8_t>(*item.imir)}));
  if (item.backwards) std::reverse(boxes.begin(), boxes.end());
  for (const Bytes& box : boxes) {
    ipco = Concat({ipco, box});
    // Indices start at 1, since 0 means no property in ipma, and run on across items: if the other
    // item has only an ispe it takes 1, and the primary's ispe and irot take 2 and 3.
    indices.push_back(++count);
  }
  return indices;
}

void PutAssociations(Bytes& ipma, const HeifOptions& options, std::uint32_t id,
                     const std::vector<std::uint32_t>& indices) {
  if (options.ipmaVersion >= 1) {
    Put32(ipma, id);
  } else {
    Put16(ipma, id);
  }
  ipma.push_back(static_cast<std::uint8_t>(indices.size()));
  for (const std::uint32_t index : indices) {
    // The top bit marks the property essential and the rest hold the index: 3 becomes 0x8003 in
    // the wide form and 0x83 in the narrow one, which has room only up to 127.
    if ((options.ipmaFlags & 1) != 0) {
      Put16(ipma, index | 0x8000);  // essential
    } else {
      ipma.push_back(static_cast<std::uint8_t>(index | 0x80));
    }
  }
}

}  // namespace

Bytes Box(std::string_view type, const Bytes& body) {
  Bytes b;
  // The size counts its own four bytes and the type's four, so a 32-byte body gives 40.
  Put32(b, static_cast<std::uint32_t>(body.size() + 8));
  PutType(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes FullBox(std::string_view type, int version, std::uint32_t flags, const Bytes& body) {
  Bytes full;
  // Version fills the top byte and flags the low 24 bits: version 1 with flags 1 gives 0x01000001.
  Put32(full, static_cast<std::uint32_t>(version) << 24 | flags);
  full.insert(full.end(), body.begin(), body.end());
  return Box(type, full);
}

Bytes Heif(const HeifOptions& options) {
  Bytes ftyp;
  PutType(ftyp, options.major);
  Put32(ftyp, 0);
  for (const std::string_view brand : options.compatible) PutType(ftyp, brand);

  Bytes hdlr(4, 0);
  PutType(hdlr, "pict");
  hdlr.resize(hdlr.size() + 13, 0);  // reserved, and an empty name
  Bytes pitm;
  // A version 0 pitm holds a 16-bit number, whatever ipmaVersion says.
  Put16(pitm, options.primaryId);

  Bytes ipco, ipma;
  std::uint32_t count = 0;
  Put32(ipma, options.other ? 2 : 1);
  if (options.other) {
    const std::vector<std::uint32_t> indices = AddProperties(ipco, count, *options.other);
    PutAssociations(ipma, options, options.primaryId + 1, indices);
  }
  PutAssociations(ipma, options, options.primaryId, AddProperties(ipco, count, options.primary));
  const Bytes iprp = Box(
      "iprp",
      Concat({Box("ipco", ipco), FullBox("ipma", options.ipmaVersion, options.ipmaFlags, ipma)}));
  const Bytes meta = FullBox(
      "meta", 0, 0,
      Concat({FullBox("hdlr", 0, 0, hdlr),
              options.metaPadding > 0 ? Box("free", Bytes(options.metaPadding, 0)) : Bytes{},
              FullBox("pitm", 0, 0, pitm), iprp}));
  const Bytes mdat = Box("mdat", Bytes(32, 0x5A));

  Bytes moov;
  if (options.track) {
    Bytes tkhd(72, 0);  // times, track number, duration, layer, volume, matrix
    // Track sizes are 16.16 fixed point: 640 becomes 0x02800000.
    Put32(tkhd, (*options.track)[0] << 16);
    Put32(tkhd, (*options.track)[1] << 16);
    Bytes handler(4, 0);
    PutType(handler, "pict");
    handler.resize(handler.size() + 13, 0);
    // A visual sample entry: reserved, reference, sizes, resolution,
    // frame count, compressor name, depth; then its boxes.
    Bytes entry(78, 0);
    if (options.trackIrot) {
      entry = Concat({entry, Box("irot", {static_cast<std::uint8_t>(*options.trackIrot)})});
    }
    Bytes stsd;
    Put32(stsd, 1);
    stsd = Concat({stsd, Box("av01", entry)});
    const Bytes minf = Box("minf", Box("stbl", FullBox("stsd", 0, 0, stsd)));
    const Bytes trak =
        Box("trak", Concat({FullBox("tkhd", 0, 1, tkhd),
                            Box("mdia", Concat({FullBox("hdlr", 0, 0, handler), minf}))}));
    moov = Box("moov", trak);
  }
  // An empty vector adds nothing in Concat, so a box left out leaves no gap.
  const Bytes metaIfAny = options.withMeta ? meta : Bytes{};
  if (options.metaAfterData) return Concat({Box("ftyp", ftyp), mdat, metaIfAny, moov});
  return Concat({Box("ftyp", ftyp), metaIfAny, moov, mdat});
}

}  // namespace heif_bytes
