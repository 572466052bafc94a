// Measuring pictures ahead of a handler: on worker threads, in parallel
// (which also helps cold caches and network folders), each file within a
// time limit. A file that does not answer in time (a share that answers
// slowly, a mount that hangs) counts as unreadable, as a file the measuring
// call cannot read does, so nobody waits on it for good. Plain C++: any
// platform and vimbo-tags share it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/image_tags.h"
#include "core/text.h"

namespace vimbo {

// The platform's measuring call: a picture's size in twips, or nothing for a file it
// cannot read as a picture. It must be safe to call from several threads.
using MeasurePictureFn = std::function<std::optional<PictureSize>(const Text& path)>;
// The same by the file's place in a list the caller keeps.
using MeasureFileFn = std::function<std::optional<PictureSize>(std::size_t index)>;

// How long one file may take from the moment a worker starts on it. Far
// above what a local disk or a working share needs for a header.
inline constexpr std::chrono::milliseconds kMeasureTimeLimit{2000};

// Sizes measured ahead of a handler, by path. A handler asks for them in
// the order they were measured: each lookup first tries the path after the
// one found last, and only a lookup out of that order builds an index. One
// thread at a time.
class MeasuredPictures {
 public:
  MeasuredPictures();
  void Add(const Text& path, std::optional<PictureSize> picture);
  // The answer measured for path; null when path was not measured.
  const std::optional<PictureSize>* Find(const Text& path) const;
  std::size_t size() const { return answers_.size(); }

 private:
  friend class ParallelMeasure;
  std::shared_ptr<const std::vector<Text>> paths_;  // a measuring's own, not copied
  std::vector<std::optional<PictureSize>> answers_;
  mutable std::size_t next_ = 0;
  mutable std::unordered_map<TextView, std::size_t> index_;  // by the last place of a path
};

// Runs the tasks side by side, on the calling thread and the measuring's
// worker threads, and returns once all have: for work that cannot hang
// (parsing, say) but would hold the window's thread up done in one piece.
void RunSideBySide(std::vector<std::function<void()>> tasks);

// The most worker threads the process keeps, threads stuck in a file that
// never answered included: files on a share that hangs cost at most these,
// however many are dropped. A measuring that finds them all taken waits for
// none of them (see ParallelMeasure).
inline constexpr std::size_t kMostWorkerThreads = 24;
// The worker threads the process has now: idle, working or stuck.
std::size_t WorkerThreads();

// Runs first on every worker thread started from then on, before its first
// job: a program's way of making its workers' own file reads cheaper (see
// posix::UseOwnFileTable). The measuring calls and side-by-side tasks then
// must use none of the process's own descriptors; onDone may, as it runs on
// the timekeeping thread when the measuring ends on such a worker. Set at
// start, before any measuring.
void SetWorkerThreadStart(void (*start)());

// The most workers MeasuringThreads gives (eight unless set, at least two):
// more pay where the workers have tables of open files of their own (on
// one shared table more than eight were slower), but each one stuck in a
// share that hangs is a thread of kMostWorkerThreads gone, so a long-lived
// program keeps eight. Set at start.
void SetMostMeasuringThreads(unsigned threads);

// Workers for a measuring of files: as many as the machine has cores, at
// least two (one slow file must not stall the rest), at most the number
// above.
unsigned MeasuringThreads(std::size_t files);

// Measures the given files at once on worker threads, which stay for the
// life of the process and serve one measuring after another. Workers are
// called in as the list proves long or the files slow, up to the given
// threads. A worker that is still on a file when its time is up is written
// off: left to finish on its own (its answer is dropped), and a new worker
// takes its place while the process has threads to give. Until a read
// written off returns, the other files of its folder are passed over at
// once, by every measuring of paths: a share that hangs costs few threads.
// However many files hang, the wait is bounded: once no file has answered
// for two time limits, every file still unanswered is passed over.
class ParallelMeasure {
 public:
  // onDone, when given, runs once, on a thread of the measuring (or of the
  // caller of PassOver, or of the constructor when the process can start no
  // thread), when every file has its answer; it has returned by the time the
  // destructor does.
  ParallelMeasure(std::vector<Text> paths, MeasurePictureFn measure,
                  std::chrono::milliseconds limit, unsigned threads,
                  std::function<void()> onDone = {});
  // The same for files the caller knows by their place in its own list:
  // measure is called with places from 0 to files - 1.
  ParallelMeasure(std::size_t files, MeasureFileFn measure, std::chrono::milliseconds limit,
                  unsigned threads, std::function<void()> onDone = {});
  // Hands out no further file; does not wait for files in hand.
  ~ParallelMeasure();
  ParallelMeasure(const ParallelMeasure&) = delete;
  ParallelMeasure& operator=(const ParallelMeasure&) = delete;

  // Passes over every file still unanswered, as if its time were up: the
  // measuring is done at once (the user gave up waiting).
  void PassOver();

  // Waits until every file has its answer.
  void Wait();
  // Waits at most the given time; true when every file has its answer.
  bool WaitFor(std::chrono::milliseconds time);
  bool Done() const;

  // Once done: the answers by path (of the list of paths given), and how
  // many files ran out of time.
  MeasuredPictures Results() const;
  // Once done: the answer for the file at index (nothing for a file that
  // could not be read); null when it ran out of time.
  const std::optional<PictureSize>* Answer(std::size_t index) const;
  std::size_t TimedOut() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vimbo
