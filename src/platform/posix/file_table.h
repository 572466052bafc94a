// A worker thread's own table of open files.
#pragma once

namespace vimbo::posix {

// Gives the calling thread a table of open files of its own, holding only
// the standard three, and keeps the process's signals away from it. The
// threads of a process share one table, and every open and close takes its
// lock: eight workers opening files side by side spend most of their time
// waiting for it. A measuring worker only opens, reads and closes its own
// files, so it needs none of the others; a signal handler that writes to
// the process's own descriptors must not run on it. Where the system
// refuses (before Linux 5.9), the thread keeps the shared table.
void UseOwnFileTable();

}  // namespace vimbo::posix
