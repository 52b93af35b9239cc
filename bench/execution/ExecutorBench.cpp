#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "Keel/Execution/ParallelExecutor.h"
#include "Keel/Execution/TaskQueue.h"
#include "bench/execution/RatioReporter.h"

namespace {

using Orvane::Core::ITaskQueue;
using Orvane::Core::ParallelExecutor;
using Orvane::Core::TaskQueue;

constexpr int kEmptyTasks = 1'000'000;
constexpr int kShortRuns = 10'000;

unsigned ThreadCount() { return std::max(2u, std::thread::hardware_concurrency()); }

// A few microseconds of work that the compiler cannot drop.
void ShortTask() {
  int values[256];
  std::iota(std::begin(values), std::end(values), 0);
  benchmark::DoNotOptimize(std::accumulate(std::begin(values), std::end(values), 0L));
}

// The drain workloads use 4 threads on both sides, whatever the machine has.
constexpr unsigned kDrainThreads = 4;

// Empty tasks queued first, then drained: the queue's own cost per task (lock, storage, hand-out).
void DrainEmptyTasks(benchmark::State& state, const std::vector<ITaskQueue::Priority>& priorities) {
  ParallelExecutor executor(kDrainThreads);
  TaskQueue queue;
  for (auto _ : state) {
    for (int i = 0; i < kEmptyTasks; ++i) queue.addTask([] {}, priorities[i % priorities.size()]);
    executor.execQueue(queue);
  }
}

void BM_ExecutorEmptyTasks(benchmark::State& state) {
  DrainEmptyTasks(state, {ITaskQueue::Priority{1}});
}

// The download manager's three priorities, interleaved.
void BM_ExecutorEmptyTasksThreePriorities(benchmark::State& state) {
  DrainEmptyTasks(state,
                  {ITaskQueue::Priority{1}, ITaskQueue::Priority{2}, ITaskQueue::Priority{3}});
}

// The same handlers posted to an io_context, then run by as many threads.
void BM_AsioEmptyTasks(benchmark::State& state) {
  for (auto _ : state) {
    boost::asio::io_context context;
    for (int i = 0; i < kEmptyTasks; ++i) boost::asio::post(context, [] {});
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < kDrainThreads; ++i)
      threads.emplace_back([&context] { context.run(); });
    for (std::thread& thread : threads) thread.join();
  }
}

// One run per task: the executor starts and joins its workers every time.
void BM_ExecutorShortTaskRuns(benchmark::State& state) {
  ParallelExecutor executor(ThreadCount());
  TaskQueue queue;
  for (auto _ : state) {
    for (int i = 0; i < kShortRuns; ++i) {
      queue.addTask(ShortTask, ITaskQueue::Priority{1});
      executor.execQueue(queue);
    }
  }
}

void BM_AsioShortTaskRuns(benchmark::State& state) {
  boost::asio::thread_pool pool(ThreadCount());
  for (auto _ : state) {
    for (int i = 0; i < kShortRuns; ++i) {
      std::promise<void> done;
      boost::asio::post(pool, [&done] {
        ShortTask();
        done.set_value();
      });
      done.get_future().wait();
    }
  }
  pool.join();
}

// The same design as the executor's: a pool made and joined for every run, so this ratio shows
// what the executor costs beyond starting and joining its threads.
void BM_AsioPoolPerShortRun(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kShortRuns; ++i) {
      boost::asio::thread_pool pool(ThreadCount());
      boost::asio::post(pool, ShortTask);
      pool.join();
    }
  }
}

BENCHMARK(BM_ExecutorEmptyTasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExecutorEmptyTasksThreePriorities)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_AsioEmptyTasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExecutorShortTaskRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AsioShortTaskRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AsioPoolPerShortRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Printed with the results so that the short-run ratio is read for what it is.
constexpr const char* kShortRunNote =
    "note: every execQueue call starts and joins its worker threads, by design; a persistent asio "
    "pool pays that once, so BM_ExecutorShortTaskRuns / BM_AsioShortTaskRuns is mostly the cost of "
    "%u thread starts and joins per run. BM_ExecutorShortTaskRuns / BM_AsioPoolPerShortRun "
    "compares "
    "like with like.\n";

}  // namespace

int main(int argc, char** argv) {
  const int result =
      Orvane::Bench::RunWithRatios(argc, argv,
                                   {{"BM_ExecutorEmptyTasks", "BM_AsioEmptyTasks"},
                                    {"BM_ExecutorEmptyTasksThreePriorities", "BM_AsioEmptyTasks"},
                                    {"BM_ExecutorShortTaskRuns", "BM_AsioShortTaskRuns"},
                                    {"BM_ExecutorShortTaskRuns", "BM_AsioPoolPerShortRun"}});
  std::printf(kShortRunNote, ThreadCount());
  return result;
}
