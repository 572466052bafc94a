// A measuring worker's own table of open files: it holds the standard three
// and nothing else of the process, what it opens stays its own, and the
// process's signals go to other threads.
#include "platform/posix/file_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "measure/parallel_measure.h"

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

// A measuring whose workers have tables of their own still tells of its
// end where the process's descriptors are: the window wakes its event loop
// through one of them.
TEST(OwnFileTable, AMeasuringsEndIsToldOnAThreadThatHasTheProcesssFiles) {
  SetWorkerThreadStart(&UseOwnFileTable);
  int wake[2];
  ASSERT_EQ(::pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0);
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> told{false};
    {
      ParallelMeasure measuring(
          256,
          [](std::size_t) {
            return std::optional<PictureSize>(PictureSize{1, 1});
          },
          std::chrono::seconds(10), 4, [&] { told = ::write(wake[1], "x", 1) == 1; });
      measuring.Wait();
    }  // onDone has returned
    EXPECT_TRUE(told) << "round " << round;
    char byte;
    EXPECT_EQ(::read(wake[0], &byte, 1), 1);
  }
  ::close(wake[0]);
  ::close(wake[1]);
}

}  // namespace
}  // namespace vimbo::posix
