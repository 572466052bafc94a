#include "cli/html5_profile.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/image_tags.h"
#include "core/picture_header.h"
#include "core/web_picture_header.h"
#include "measure/parallel_measure.h"

namespace vimbo::cli {

namespace {

// The header reader of this profile, the one place that decides which
// formats it measures: every format the readers of core know, each told by
// its first bytes.
std::optional<PictureHeader> ReadProfileHeader(ByteSource& source, HeaderFault* fault) {
  return ReadAnyPictureHeader(source, fault);
}

// Where the name's suffix begins (its last dot), or npos for a name without
// one; a leading dot ("/.hidden") starts no suffix.
std::size_t SuffixStart(std::string_view path) {
  const std::size_t nameStart = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) return std::string_view::npos;
  return dot;
}

// The path of the picture at the given density beside a 1x picture.
std::string SiblingPath(std::string_view oneX, int density) {
  const std::size_t dot = SuffixStart(oneX);
  return std::string(oneX.substr(0, dot)) + "@" + std::to_string(density) + "x" +
         std::string(oneX.substr(dot));
}

// The path of the 1x picture a @2x or @3x picture belongs with.
std::string OneXPath(std::string_view path) {
  const std::size_t dot = SuffixStart(path);
  return std::string(path.substr(0, dot - 3)) + std::string(path.substr(dot));
}

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int Rounded(double value) { return std::max(1, static_cast<int>(std::floor(value + 0.5))); }

// The length of the UTF-8 sequence at text[i], or 0 where none begins.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  unsigned least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  unsigned code = lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void PutEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

std::optional<PixelSize> ParseBox(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto side = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1 ||
        value > 65535) {
      return std::nullopt;
    }
    return value;
  };
  const std::optional<int> width = side(text.substr(0, x));
  const std::optional<int> height = side(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return PixelSize{*width, *height};
}

int NameDensity(std::string_view path) {
  const std::size_t dot = SuffixStart(path);
  if (dot == std::string_view::npos || dot < 3) return 1;
  const std::string_view mark = path.substr(dot - 3, 3);
  const std::size_t nameStart = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
  // "@2x.png" alone is a name of its own, not the 2x form of ".png".
  if (dot - 3 <= nameStart) return 1;
  if (mark == "@2x") return 2;
  if (mark == "@3x") return 3;
  return 1;
}

PixelSize CssSize(PixelSize pixels, int density, std::optional<PixelSize> box) {
  double width = static_cast<double>(pixels.width) / density;
  double height = static_cast<double>(pixels.height) / density;
  if (box && (width > box->width || height > box->height)) {
    const double ratio = std::min(box->width / width, box->height / height);
    width *= ratio;
    height *= ratio;
  }
  return PixelSize{Rounded(width), Rounded(height)};
}

std::string UrlOfPath(std::string_view path, bool inSrcset) {
  std::string url;
  url.reserve(path.size());
  AppendUrlOfPath(url, path, inSrcset);
  return url;
}

void AppendUrlOfPath(std::string& url, std::string_view path, bool inSrcset) {
  for (std::size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(path, i);
      // A byte of no UTF-8 character, or a C1 control, is written as its
      // escape: the browser then asks for the very bytes of the name.
      const bool control =
          length == 2 && c == 0xC2 && IsUrlEscaped(static_cast<unsigned char>(path[i + 1]));
      if (length == 0 || control) {
        for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k) {
          PutEscape(url, static_cast<unsigned char>(path[i + k]));
        }
        i += std::max<std::size_t>(length, 1);
      } else {
        url.append(path.substr(i, length));
        i += length;
      }
      continue;
    }
    // A backslash too: the address has '/' as its separator everywhere.
    const bool escape = IsUrlEscaped(c) || c == '\\' || (inSrcset && (c == ' ' || c == ','));
    if (escape) {
      PutEscape(url, c);
    } else {
      url += static_cast<char>(c);
    }
    ++i;
  }
}

std::string AddressOf(const std::string& path, const std::optional<std::string>& base) {
  if (!base) return path;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file = fs::absolute(path, error).lexically_normal();
  fs::path folder = fs::absolute(*base, error).lexically_normal();
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  const fs::path relative = file.lexically_relative(folder);
  return relative.empty() ? path : relative.generic_string();
}

std::string EscapeAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// A file of the list as the tags are written: its name and its density.
struct Entry {
  const std::string& file;
  int density;
};

// Shared with the measuring: a worker left behind on a file that never
// answered may still write after the tags are out.
struct Measuring {
  std::vector<std::string> files;
  // Each file's density by its name (1, 2 or 3), found by the worker that
  // measures it.
  std::vector<signed char> densities;
  // Why the files that gave no size gave none, by place: few, so kept apart
  // rather than a fault's room for every file.
  std::mutex faultsMutex;
  std::map<std::size_t, posix::PictureFileFault> faults;
  // For a 1x picture with --srcset: bit d set when its @dx sibling is a
  // file beside it.
  std::vector<unsigned> siblingsOnDisk;
  // Without --srcset each tag depends on its own file alone, so the worker
  // that measured it writes it, up to the end of its attributes: the
  // writing then only joins them (with the lazy attributes where they go).
  std::vector<std::string> heads;
};

// A tag up to the end of its attributes, without the lazy ones.
void AppendTagHead(std::string& out, const Html5Options& options, const std::string& escapedAlt,
                   std::string_view src, std::string_view srcset, PixelSize size) {
  if (options.link) {
    out += "<a href=\"";
    out += src;
    out += "\">";
  }
  out += "<img src=\"";
  out += src;
  out += '"';
  if (!srcset.empty()) {
    out += " srcset=\"";
    out += srcset;
    out += '"';
  }
  const auto appendNumber = [&out](int value) {
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  out += " width=\"";
  appendNumber(size.width);
  out += "\" height=\"";
  appendNumber(size.height);
  out += "\" alt=\"";
  out += escapedAlt;
  out += '"';
}

void AppendTagTail(std::string& out, const Html5Options& options, bool lazy) {
  if (lazy) out += " loading=\"lazy\" decoding=\"async\"";
  out += '>';
  if (options.link) out += "</a>";
  out += '\n';
}

}  // namespace

bool WriteHtml5Tags(std::vector<std::string> files, const Html5Options& options,
                    const ReportProblem& report, const WriteText& write) {
  auto state = std::make_shared<Measuring>();
  state->files = std::move(files);
  const std::size_t count = state->files.size();
  state->densities.resize(count, 1);
  state->siblingsOnDisk.resize(count);
  const bool srcset = options.srcset;
  // What the workers write the heads with, their own copy: a worker left
  // behind may still write after this returns.
  struct Writing {
    Html5Options options;
    std::string escapedAlt;
  };
  std::shared_ptr<const Writing> writing;
  if (!srcset) {
    state->heads.resize(count);
    writing = std::make_shared<const Writing>(Writing{options, EscapeAttribute(options.alt)});
  }
  // The size comes back in pixels, not twips: this profile writes CSS
  // pixels and never passes through the design's box.
  const auto measure = [state, srcset, writing](std::size_t index) -> std::optional<PictureSize> {
    const std::string& file = state->files[index];
    const int density = NameDensity(file);
    state->densities[index] = static_cast<signed char>(density);
    posix::PictureFileFault fault;
    const std::optional<PictureHeader> header =
        posix::ReadPictureFile(file, &fault, ReadProfileHeader);
    if (!header) {
      std::lock_guard lock(state->faultsMutex);
      state->faults.insert_or_assign(index, fault);
      return std::nullopt;
    }
    if (srcset && density == 1 && SuffixStart(file) != std::string::npos) {
      unsigned found = 0;
      for (int sibling : {2, 3}) {
        if (IsRegularFile(SiblingPath(file, sibling))) found |= 1u << sibling;
      }
      state->siblingsOnDisk[index] = found;
    }
    const PixelSize upright = header->Upright();
    const PictureSize answer{static_cast<float>(upright.width), static_cast<float>(upright.height)};
    if (writing) {
      // The size as the answer carries it, as the tags with --srcset are sized.
      const PixelSize pixels{static_cast<int>(answer.width), static_cast<int>(answer.height)};
      // The address in the worker's own buffer, and the head in one
      // allocation: a worker writes many thousand of them.
      thread_local std::string src;
      src.clear();
      if (writing->options.base) {
        AppendUrlOfPath(src, AddressOf(file, writing->options.base));
      } else {
        AppendUrlOfPath(src, file);
      }
      std::string& head = state->heads[index];
      head.reserve(src.size() * (writing->options.link ? 2 : 1) + writing->escapedAlt.size() + 80);
      AppendTagHead(head, writing->options, writing->escapedAlt, src, {},
                    CssSize(pixels, density, writing->options.fit));
    }
    return answer;
  };
  ParallelMeasure measuring(count, measure, kMeasureTimeLimit, MeasuringThreads(count));
  measuring.Wait();

  std::vector<std::optional<PixelSize>> sizes(count);
  bool allRead = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<PictureSize>* answer = measuring.Answer(i);
    if (answer && *answer) {
      sizes[i] = PixelSize{static_cast<int>((*answer)->width), static_cast<int>((*answer)->height)};
    } else {
      const posix::PictureFileFault* fault = nullptr;
      if (answer) {
        std::lock_guard lock(state->faultsMutex);
        const auto found = state->faults.find(i);
        if (found != state->faults.end()) fault = &found->second;
      }
      report(state->files[i], fault);
      allRead = false;
    }
  }

  // With --srcset a measured 1x picture takes in its @2x/@3x siblings among
  // the files; its tag stands where the 1x picture does.
  std::vector<std::array<std::string, 4>> members(srcset ? count : 0);  // by density
  std::vector<bool> taken(srcset ? count : 0, false);
  if (srcset) {
    std::map<std::string, std::size_t> oneX;
    for (std::size_t i = 0; i < count; ++i) {
      if (sizes[i] && state->densities[i] == 1) oneX.try_emplace(state->files[i], i);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Entry entry{state->files[i], state->densities[i]};
      if (!sizes[i] || entry.density == 1) continue;
      const auto found = oneX.find(OneXPath(entry.file));
      if (found == oneX.end()) continue;
      std::string& member = members[found->second][static_cast<std::size_t>(entry.density)];
      if (member.empty()) member = entry.file;
      taken[i] = true;
    }
  }

  if (!srcset) {
    // Each tag's place, then the tags copied in side by side: a long list's
    // joining would otherwise follow its measuring on one thread. The first
    // tag written, at place 0, is the one without the lazy attributes.
    std::string lazyTail, tail;
    AppendTagTail(lazyTail, options, options.lazy);
    AppendTagTail(tail, options, false);
    std::vector<std::size_t> at(count);
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
      at[i] = length;
      if (sizes[i]) length += state->heads[i].size() + (length == 0 ? tail : lazyTail).size();
    }
    // Not filled first: the parts write every byte of it, each the pages
    // of its own tags.
    const std::unique_ptr<char[]> text(new char[std::max<std::size_t>(length, 1)]);
    constexpr std::size_t kTagsPerPart = 2048;
    std::vector<std::function<void()>> parts;
    for (std::size_t from = 0; from < count; from += kTagsPerPart) {
      parts.push_back([&, from] {
        for (std::size_t i = from; i < std::min(count, from + kTagsPerPart); ++i) {
          if (!sizes[i]) continue;
          const std::string& head = state->heads[i];
          const std::string& end = at[i] == 0 ? tail : lazyTail;
          char* place = text.get() + at[i];
          std::copy(head.begin(), head.end(), place);
          std::copy(end.begin(), end.end(), place + head.size());
        }
      });
    }
    RunSideBySide(std::move(parts));
    write(std::string_view(text.get(), length));
    return allRead;
  }
  std::string out;
  bool first = true;
  const std::string escapedAlt = EscapeAttribute(options.alt);
  for (std::size_t i = 0; i < count; ++i) {
    if (!sizes[i] || taken[i]) continue;
    const Entry entry{state->files[i], state->densities[i]};
    const std::string src = UrlOfPath(AddressOf(entry.file, options.base));
    std::string candidates;
    if (entry.density == 1) {
      for (int density : {2, 3}) {
        std::string& member = members[i][static_cast<std::size_t>(density)];
        if (member.empty() && (state->siblingsOnDisk[i] & (1u << density)) != 0) {
          member = SiblingPath(entry.file, density);
        }
        if (member.empty()) continue;
        if (candidates.empty())
          candidates = UrlOfPath(AddressOf(entry.file, options.base), true) + " 1x";
        candidates += ", " + UrlOfPath(AddressOf(member, options.base), true) + " " +
                      std::to_string(density) + "x";
      }
    }
    AppendTagHead(out, options, escapedAlt, src, candidates,
                  CssSize(*sizes[i], entry.density, options.fit));
    AppendTagTail(out, options, options.lazy && !first);
    first = false;
  }
  write(out);
  return allRead;
}

}  // namespace vimbo::cli
