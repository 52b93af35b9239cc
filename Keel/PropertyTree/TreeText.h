#pragma once

#include <ios>
#include <string_view>

#include "Keel/PropertyTree/PropertyTree.h"
#include "Keel/PropertyTree/PropertyTreeScalar.h"
#include "Keel/PropertyTree/TextSink.h"

namespace Orvane {

// How reals are written: as a stream with these flags and this precision writes them, but never
// in a locale other than the classic one. The defaults are a new stream's.
struct RealFormat {
  std::ios_base::fmtflags flags = std::ios_base::skipws | std::ios_base::dec;
  std::streamsize precision = 6;
  // When set, a NaN or infinite real throws std::runtime_error with this text instead.
  const char* nonFiniteError = nullptr;
};

// Text is built in a sink and handed to a stream in one write: a stream call per piece costs
// more than the piece.

// Appends what PropertyTreeScalar::print writes to a stream of the given real format.
void appendScalarText(TextSink& out, const PropertyTreeScalar& scalar, bool quote, bool escape,
                      const RealFormat& format);
// Appends what printPropertyTreeString writes.
void appendPropertyTreeString(TextSink& out, std::string_view text, bool quote, bool escape);
// Appends what PropertyTree::dump writes to a stream of the given real format. Throws
// PropertyTree::kDepthError for a tree nested too deeply.
void appendTreeText(TextSink& out, const PropertyTree& tree, const PropertyTree::DumpParams& p,
                    int level, const RealFormat& format);

}  // namespace Orvane
