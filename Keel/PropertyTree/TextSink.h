#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace Orvane {

// Gathers short pieces of text in a buffer of its own and appends them to a string a block at a
// time: std::string::append checks and sets the length for every piece, which costs more than the
// short pieces of a JSON text themselves. flush() before the sink ends; collectText does.
class TextSink {
 public:
  // The most room() gives at once.
  static constexpr std::size_t kMaxRoom = 512;

  explicit TextSink(std::string& out) : out_(out) {}
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // At least `count` (at most kMaxRoom) writable bytes after the text; commit() takes the end of
  // what was written there. Valid until the next call of the sink.
  char* room(std::size_t count) {
    if (static_cast<std::size_t>(buffer_ + kBufferSize - end_) < count) flush();
    return end_;
  }
  void commit(char* end) { end_ = end; }

  void put(char c) {
    *room(1) = c;
    ++end_;
  }
  void put(std::string_view text) {
    if (text.size() > kMaxRoom) return putLong(text);
    std::memcpy(room(text.size()), text.data(), text.size());
    end_ += text.size();
  }
  void fill(char c, std::size_t count) {
    for (std::size_t piece; count > 0; count -= piece) {
      piece = count < kMaxRoom ? count : kMaxRoom;
      std::memset(room(piece), c, piece);
      end_ += piece;
    }
  }
  // Appends the gathered text to the string.
  void flush();

 private:
  void putLong(std::string_view text);
  void appendToString(std::string_view text);

  static constexpr std::size_t kBufferSize = 8 * 1024;

  std::string& out_;
  char buffer_[kBufferSize];
  char* end_ = buffer_;
};

// The text that `write` puts into a sink of its own, as a string.
template <typename Write>
std::string collectText(const Write& write) {
  std::string text;
  TextSink sink(text);
  write(sink);
  sink.flush();
  return text;
}

}  // namespace Orvane
