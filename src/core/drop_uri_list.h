// The local files named by a dragged text/uri-list: what a drop on the list
// takes as its file list. The bytes come from another program and may be
// anything.
#pragma once

#include <string_view>
#include <vector>

#include "core/text.h"

namespace vimbo {

// The paths of the list's local files ("file:///p", "file://localhost/p",
// "file:/p"), percent-decoded, in their order. Remote addresses, comments,
// relative or malformed entries and paths that are not UTF-8 (or hold a NUL)
// are passed over; an empty result means the drag carried no local file.
std::vector<Text> LocalFilesOfUriList(std::string_view uriList);

}  // namespace vimbo
