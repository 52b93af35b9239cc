#include "Keel/PropertyTree/TextSink.h"

#include <algorithm>

namespace Orvane {

namespace {
// The string grows fourfold, not twofold as by itself: each growth copies the text and takes fresh
// memory, which costs a long text more than writing it. The unused end is never touched, so it
// takes address space rather than memory.
constexpr std::size_t kGrowth = 4;
}  // namespace

void TextSink::flush() {
  appendToString(std::string_view(buffer_, static_cast<std::size_t>(end_ - buffer_)));
  end_ = buffer_;
}

void TextSink::putLong(std::string_view text) {
  flush();
  appendToString(text);
}

void TextSink::appendToString(std::string_view text) {
  if (out_.capacity() - out_.size() < text.size()) {
    out_.reserve(std::max(out_.size() + text.size(), kGrowth * out_.capacity()));
  }
  out_.append(text);
}

}  // namespace Orvane
