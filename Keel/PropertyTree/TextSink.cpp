#include "Keel/PropertyTree/TextSink.h"

namespace Orvane {

void TextSink::putLong(std::string_view text) {
  flush();
  out_.append(text);
}

}  // namespace Orvane
