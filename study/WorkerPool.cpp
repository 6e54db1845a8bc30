#include "study/WorkerPool.h"

#include <algorithm>
#include <utility>

namespace tarnivel {

int DefaultThreadCount() { return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u)); }

std::size_t ThreadsFor(std::size_t count, int asked) {
  return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(asked, 1)), 1, std::max<std::size_t>(count, 1));
}

WorkerPool::WorkerPool(std::size_t count, std::size_t threads, Work work) : count_(count), work_(std::move(work)) {
  threads_.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    threads_.emplace_back([this] {
      if (work_.onThreadStart) work_.onThreadStart();
      TakeIndices();
      if (work_.onThreadDone) work_.onThreadDone();
    });
  }
}

void WorkerPool::TakeIndices() {
  for (;;) {
    if (work_.stop && work_.stop()) break;
    const std::size_t k = next_.fetch_add(1);
    if (k >= count_) break;
    work_.task(k);
  }
}

void WorkerPool::Join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ForEachIndex(std::size_t count, int threads, const std::function<void(std::size_t k)>& task) {
  if (count == 0) return;
  WorkerPool pool(count, ThreadsFor(count, threads) - 1, {task, {}, {}, {}});
  pool.TakePart();
  pool.Join();
}

}  // namespace tarnivel
