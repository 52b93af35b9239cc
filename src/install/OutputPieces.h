#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Orvane {

// Cuts a script's output into pieces: each carriage return ends one (it is not part of the piece,
// and two in a row give an empty piece); a piece that reaches kMaxPieceSize bytes without one is
// handed out at that size, so output without carriage returns never piles up in memory.
// REQUIRES: external synchronization.
class OutputPieces {
 public:
  static constexpr std::size_t kMaxPieceSize = 8192;
  using Sink = std::function<void(const std::string& piece)>;

  explicit OutputPieces(Sink sink);

  // Hands every piece that `bytes` completes to the sink, on this thread.
  void Add(std::string_view bytes);
  // Hands out the unfinished piece, when it is not empty.
  void Finish();

 private:
  void Emit();

  Sink sink_;
  std::string pending_;
};

}  // namespace Orvane
