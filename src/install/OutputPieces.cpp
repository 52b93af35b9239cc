#include "src/install/OutputPieces.h"

#include <algorithm>
#include <utility>

namespace Orvane {

namespace {
constexpr char kPieceEnd = '\r';
}  // namespace

OutputPieces::OutputPieces(Sink sink) : sink_(std::move(sink)) {}

void OutputPieces::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    // A full piece waits for the next byte, so that a carriage return right after it still ends
    // it instead of making an empty piece.
    if (pending_.size() == kMaxPieceSize) {
      if (bytes.front() == kPieceEnd) bytes.remove_prefix(1);
      Emit();
      continue;
    }
    const auto end = bytes.find(kPieceEnd);
    const auto take = std::min({end, kMaxPieceSize - pending_.size(), bytes.size()});
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (take == end) {
      bytes.remove_prefix(1);
      Emit();
    }
  }
}

void OutputPieces::Finish() {
  if (!pending_.empty()) Emit();
}

void OutputPieces::Emit() {
  std::string piece;
  piece.swap(pending_);
  sink_(piece);
}

}  // namespace Orvane
