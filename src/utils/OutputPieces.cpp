/*
 * Cuts a byte stream into pieces at carriage returns or at kMaxPieceSize bytes, holding the
 * unfinished tail in pending_ until more bytes or Finish arrive.
 */
#include "src/utils/OutputPieces.h"

#include <algorithm>
#include <utility>

namespace Orvane {

namespace {
constexpr char kPieceEnd = '\r';
}  // namespace

OutputPieces::OutputPieces(Sink sink) : sink_(std::move(sink)) {}

void OutputPieces::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto end = bytes.find(kPieceEnd);
    const auto room = kMaxPieceSize - pending_.size();
    // Without a carriage return `end` is npos, so the other two limits decide.
    const auto take = std::min({end, room, bytes.size()});
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (take == end) {
      bytes.remove_prefix(1);
      Emit();
    } else if (pending_.size() == kMaxPieceSize) {
      Emit();
    }
  }
}

void OutputPieces::Finish() {
  if (!pending_.empty()) Emit();
}

void OutputPieces::Emit() {
  std::string piece;
  // Emptied before the sink runs, so a throwing sink leaves nothing to be sent twice.
  piece.swap(pending_);
  sink_(piece);
}

}  // namespace Orvane
