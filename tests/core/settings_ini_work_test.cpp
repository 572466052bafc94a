// The settings reader's work on long continued values, counted as the bytes
// it allocates (deterministic, unlike time): reading must cost a bounded
// multiple of the input however its lines are continued. Built on its own
// because it replaces the global allocation functions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/settings_ini.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocated{0};

// The bytes allocated while the call runs.
template <typename Call>
std::size_t BytesAllocatedBy(Call call) {
  allocated = 0;
  counting = true;
  call();
  counting = false;
  return allocated;
}

}  // namespace

// These are the program's allocation functions, so free() matches malloc()
// here; the compiler sees only the names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) allocated += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vimbo {
namespace {

TEST(SettingsIniWork, ContinuedLinesCostWhatTheirBytesCost) {
  struct Case {
    const char* name;
    std::string piece;  // each continued line
  };
  const Case cases[] = {
      {"short lines", "ab\\\n"},
      {"blanks around each piece", " \t ab \\ \n"},
      {"runs of backslashes", "\\\\\\\n"},
      {"empty lines between", "ab \\ \\\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = "[VimboColor]\nA=";
    while (bytes.size() < (1u << 16)) bytes += c.piece;
    bytes += "end\nB=1\n";
    std::optional<Text> value;
    const std::size_t used = BytesAllocatedBy([&] {
      const IniFile file = IniFile::Parse(bytes);
      value = file.Value(u"VimboColor", u"B");
    });
    EXPECT_EQ(value, u"1");
    // Lines, the value and its bookkeeping: a few times the input, where
    // copying the value at every line would take thousands of times.
    EXPECT_LT(used, 64 * bytes.size()) << used << " bytes for " << bytes.size();
  }
}

}  // namespace
}  // namespace vimbo
