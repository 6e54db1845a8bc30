// The one pool of worker threads: the study runner's cases and the
// optimiser's local polishes both run on it.  Indices 0 .. count - 1 go out
// once each, in order, to whichever thread is free; the results' order is the
// caller's business.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace tarnivel {

// One thread per core: what a front end runs when not told otherwise.
int DefaultThreadCount();

// Threads worth starting for `count` indices when `asked` are asked for: at
// least one, never more than there are indices.
std::size_t ThreadsFor(std::size_t count, int asked);

class WorkerPool {
 public:
  struct Work {
    std::function<void(std::size_t k)> task;  // called on the pool's threads, for each index once
    std::function<bool()> stop;               // when set and true, no further index is taken
    std::function<void()> onThreadDone;       // called by each of the pool's own threads as it leaves
    std::function<void()> onThreadStart;      // called by each of the pool's own threads before its first index
  };

  // Starts `threads` threads (none when 0) that take indices at once.
  WorkerPool(std::size_t count, std::size_t threads, Work work);
  ~WorkerPool() { Join(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The calling thread takes indices too, until none is left.
  void TakePart() { TakeIndices(); }
  // Waits for the pool's threads to leave.
  void Join();

 private:
  void TakeIndices();

  std::size_t count_;
  Work work_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
};

// task(k) for k = 0 .. count - 1 on up to `threads` threads, the calling one
// among them; returns when every index is done.
void ForEachIndex(std::size_t count, int threads, const std::function<void(std::size_t k)>& task);

}  // namespace tarnivel
