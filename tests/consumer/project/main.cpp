// Reads a JSON document, sums its numbers on a worker pool and writes the sum to the file named
// by the first argument; exits 0 when the file holds "6".
#include <atomic>
#include <fstream>
#include <string>

#include "Keel/Execution/ParallelExecutor.h"
#include "Keel/Execution/TaskQueue.h"
#include "Keel/IO/DataOutputFile.h"
#include "Keel/PropertyTree/PropertyTreeJson.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const Orvane::PropertyTree tree = Orvane::readJsonFromBuffer("[1, 2, 3]");
  std::atomic<long> sum{0};
  Orvane::Core::TaskQueue queue;
  for (const auto& item : tree.asList()) {
    const long value = item.asScalar().toInt();
    queue.addTask([&sum, value] { sum += value; }, Orvane::Core::ITaskQueue::Priority{0});
  }
  Orvane::Core::ParallelExecutor(2).execQueue(queue);

  const std::string text = std::to_string(sum.load());
  auto out = Orvane::Core::DataOutputFile::Create(Orvane::ioPath(argv[1]));
  out->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  out.reset();
  std::ifstream written(argv[1]);
  std::string back;
  written >> back;
  return back == "6" ? 0 : 1;
}
