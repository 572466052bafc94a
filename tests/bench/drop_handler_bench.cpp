// The drop handler alone, on the window's thread, with every file measured
// ahead: the in-memory platform answers measuring and the settings store at
// once, so what is timed is the handler's own work per picture (the rules,
// the window's fields, the list and the copy text).
//
//   vimbo-bench-drop-handler [--benchmark_...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

#include "platform/memory/memory_platform.h"
#include "ui/frmColor.h"

namespace vimbo {
namespace {

// Answers the measuring at once, as a platform does that has measured the
// dropped files ahead: the handler asks for the files of the drop by the
// data's own paths, so a path's place in the data is its place in sizes.
// Keeps no record, so a long run does not grow.
class MeasuredPlatform : public memory::MemoryPlatform {
 public:
  const DataObject* data = nullptr;
  std::vector<PictureSize> sizes;

  std::optional<PictureSize> LoadPictureFile(const Text& path) override {
    const std::vector<Text>& files = data->Files;
    if (files.empty() || &path < files.data() || &path >= files.data() + files.size())
      return std::nullopt;
    return sizes[static_cast<std::size_t>(&path - files.data())];
  }
  void ClearClipboard() override { clipboard.reset(); }
  void SetClipboardText(const Text& text) override { clipboard = text; }
  bool ActivateWindowByTitle(const Text&) override { return true; }
};

// A photo folder: mostly camera JPEGs, some GIFs and BMPs, a few files that
// are no pictures; sizes from phone photos to thin strips and icons.
DataObject Folder(std::size_t count, MeasuredPlatform& platform) {
  static constexpr const char* kSuffixes[] = {".JPG", ".jpg", ".jpeg", ".JPG", ".gif",
                                              ".JPG", ".bmp", ".JPG",  ".png", ".JPG"};
  static constexpr PictureSize kSizes[] = {{60000, 45000}, {45000, 60000}, {90000, 60000},
                                           {9600, 7200},   {150, 180},     {15, 15000},
                                           {28800, 16200}, {3015, 3000}};
  DataObject data{true, {}};
  for (std::size_t i = 0; i < count; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "%chome%cuser%cPictures%choliday-2026%cIMG_%05zu%s",
                  static_cast<char>(kPathSeparator), static_cast<char>(kPathSeparator),
                  static_cast<char>(kPathSeparator), static_cast<char>(kPathSeparator),
                  static_cast<char>(kPathSeparator), i + 1, kSuffixes[i % 10]);
    Text path = FromUtf8(name);
    platform.sizes.push_back(kSizes[(i * 7) % 8]);
    data.Files.push_back(std::move(path));
  }
  return data;
}

// Each drop lands on a new window, as the first drop of a session does:
// nothing is left from an earlier drop to build in.
void BM_DropHandler(benchmark::State& state) {
  MeasuredPlatform platform;
  platform.settings.emplace(u"IMGMode", Text(u"2"));
  const DataObject data = Folder(static_cast<std::size_t>(state.range(0)), platform);
  platform.data = &data;
  std::optional<frmColor> form;
  std::int32_t effect = 1;
  for (auto _ : state) {
    state.PauseTiming();
    form.reset();
    form.emplace(platform);
    state.ResumeTiming();
    form->DropList_OLEDragDrop(data, effect, 1, 0, 5, 5);
    benchmark::DoNotOptimize(form->TXTCopy.GetText().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_file"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DropHandler)->Arg(400)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vimbo

BENCHMARK_MAIN();
