/*
 * Times the writing of 1 GiB to a new file in 64 KiB pieces, through DataOutputFile and through
 * bare write calls, and reports the first against the second. Both loops take the same prepared
 * piece and a scratch folder of their own in each iteration. Making and removing that folder falls
 * inside the timed loop on both sides, so it weighs on both alike.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Keel/IO/DataOutputFile.h"
#include "bench/execution/RatioReporter.h"

namespace {

namespace fs = std::filesystem;

// Must stay a multiple of the piece size, or the loops would write more than they report: 2^30 /
// 65,536 is exactly 16,384 writes.
constexpr uint64_t kTotalBytes = 1ull << 30;
constexpr uint64_t kPieceBytes = 64 * 1024;

// A private folder for one measurement, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "keel-io-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::strerror(errno));
    path_ = pattern;
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const std::vector<uint8_t>& Piece() {
  static const std::vector<uint8_t> piece(kPieceBytes, 0x5a);
  return piece;
}

void BM_DataOutputFileWrite(benchmark::State& state) {
  for (auto _ : state) {
    ScratchFolder folder;
    // Declared after the folder, so it is destroyed before the folder is removed.
    auto output = Orvane::Core::DataOutputFile::Create(folder.path() / "out.bin");
    for (uint64_t written = 0; written < kTotalBytes; written += kPieceBytes) {
      if (output->Write(Piece().data(), kPieceBytes) != kPieceBytes) state.SkipWithError("short");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_PlainWrite(benchmark::State& state) {
  for (auto _ : state) {
    ScratchFolder folder;
    const int fd = ::open((folder.path() / "out.bin").c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    for (uint64_t written = 0; written < kTotalBytes; written += kPieceBytes) {
      if (::write(fd, Piece().data(), kPieceBytes) != static_cast<ssize_t>(kPieceBytes)) {
        state.SkipWithError("short");
      }
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

// Wall time also counts waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_DataOutputFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return Orvane::Bench::RunWithRatios(argc, argv, {{"BM_DataOutputFileWrite", "BM_PlainWrite"}});
}
