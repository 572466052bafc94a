// A measuring worker's own table of open files: it holds the standard three
// and nothing else of the process, what it opens stays its own, and the
// process's signals go to other threads.
#include "platform/posix/file_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace vimbo::posix {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(OwnFileTable, HoldsTheStandardThreeAndKeepsItsOwnFilesToItself) {
  const int shared = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(shared, 3);
  int own = -1;
  bool sharedSeen = true, stdioSeen = false, ownSeen = false;
  sigset_t mask;
  sigemptyset(&mask);
  std::thread([&] {
    UseOwnFileTable();
    sharedSeen = IsOpen(shared);
    stdioSeen = IsOpen(0) && IsOpen(1) && IsOpen(2);
    own = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ownSeen = IsOpen(own);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  }).join();
  EXPECT_FALSE(sharedSeen);
  EXPECT_TRUE(stdioSeen);
  EXPECT_TRUE(ownSeen);
  // The worker's table held nothing beyond the standard three: its file
  // took the first number after them. The process's own is untouched.
  EXPECT_LE(own, 3);
  EXPECT_TRUE(IsOpen(shared));
  ::close(shared);
  // A termination request never runs its handler there (a handler that
  // writes to the process's own pipe would find it closed), a crash is
  // still reported where it happens.
  for (const int blocked : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE}) {
    EXPECT_EQ(sigismember(&mask, blocked), 1) << blocked;
  }
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    EXPECT_EQ(sigismember(&mask, fault), 0) << fault;
  }
}

}  // namespace
}  // namespace vimbo::posix
