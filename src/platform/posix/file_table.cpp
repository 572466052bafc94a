#include "platform/posix/file_table.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#if defined(__linux__)
#include <linux/close_range.h>
#include <sys/syscall.h>
#endif

namespace vimbo::posix {

void UseOwnFileTable() {
  sigset_t signals;
  sigfillset(&signals);
  // Faults stay deliverable, so that a crash is still reported where it
  // happens.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    sigdelset(&signals, fault);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#if defined(__linux__) && defined(CLOSE_RANGE_UNSHARE) && defined(SYS_close_range)
  // Unshares and closes in one call: nothing of the shared table is copied.
  ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_UNSHARE);
#endif
}

}  // namespace vimbo::posix
