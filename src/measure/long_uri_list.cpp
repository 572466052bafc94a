/*
 * Cuts a long list at line ends into at most eight pieces, parses them through RunSideBySide, each
 * into a slot of its own, and joins the slots in list order.
 */
#include "measure/long_uri_list.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "core/drop_uri_list.h"
#include "measure/parallel_measure.h"

namespace vimbo {

std::vector<Text> LocalFilesOfLongUriList(std::string_view list) {
  // Lines stand each for itself: a long list is cut at line ends into
  // pieces read side by side, and their files joined in order.
  constexpr std::size_t kPieceBytes = 32 * 1024;
  constexpr std::size_t kMostPieces = 8;
  // Under 64 KiB this gives 0 or 1 and the list is read whole on the calling thread; 100 KiB gives
  // 3.
  const std::size_t pieces = std::min(kMostPieces, list.size() / kPieceBytes);
  if (pieces < 2) return LocalFilesOfUriList(list);
  std::vector<std::string_view> cut;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= pieces && start < list.size(); ++i) {
    std::size_t end = list.size();
    if (i < pieces) {
      // A line running past the next cut leaves start beyond it; searching from start keeps this
      // piece from ending before it begins.
      const std::size_t lineEnd = list.find('\n', std::max(start, list.size() * i / pieces));
      if (lineEnd != std::string_view::npos) end = lineEnd + 1;
    }
    cut.push_back(list.substr(start, end - start));
    start = end;
  }
  std::vector<std::vector<Text>> read(cut.size());
  std::vector<std::function<void()>> tasks;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    // Capturing by reference holds because RunSideBySide returns only when every task has run.
    tasks.push_back([&read, &cut, i] { read[i] = LocalFilesOfUriList(cut[i]); });
  }
  RunSideBySide(std::move(tasks));
  std::size_t total = 0;
  for (const std::vector<Text>& files : read) total += files.size();
  std::vector<Text> files;
  files.reserve(total);
  for (std::vector<Text>& piece : read) {
    std::move(piece.begin(), piece.end(), std::back_inserter(files));
  }
  return files;
}

}  // namespace vimbo
