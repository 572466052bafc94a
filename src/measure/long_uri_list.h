// A dropped text/uri-list of many files read in pieces side by side: a drop
// of tens of thousands of pictures brings megabytes of addresses. Plain
// C++, on the measuring's worker threads.
#pragma once

#include <string_view>
#include <vector>

#include "core/text.h"

namespace vimbo {

// LocalFilesOfUriList, a long list read in pieces side by side: the same
// files in the same order.
std::vector<Text> LocalFilesOfLongUriList(std::string_view list);

}  // namespace vimbo
