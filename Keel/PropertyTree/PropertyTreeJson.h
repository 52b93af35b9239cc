#pragma once

#include <string>

#include "Keel/PropertyTree/PropertyTree.h"

namespace Orvane {

// Reads JSON text (RFC 8259; a leading UTF-8 byte-order mark is skipped; the text ends at its first
// NUL byte) whose root is an object or an array. Repeated names in an object are applied onto the
// same entry one after the other. Integers from -2^63 to 2^63-1 become integers, every other
// number a real (correctly rounded, so reals written by writeJsonToBuffer read back equal; too
// small reads as zero, beyond the range of double fails with code 13).
// Throws std::runtime_error: "Failed to parse JSON string, <code> (offset=<n>)" with the parser's
// error code; "Failed to parse JSON string, nesting deeper than 512 levels (offset=<n>)";
// "Input string must contain JSON object or array."; or a conversion error of PropertyTree.
// Safe for concurrent use.
PropertyTree readJsonFromBuffer(const std::string& text);

// Writes the tree as JSON text. Readable: the text of PropertyTree::printReadableJson (reals with
// six significant digits, so meant for people, not for storage). Compact: no white space, reals
// with enough digits to read back equal; scalar and list roots are written too.
// Throws std::runtime_error "Failed to write JSON, PropertyTree is NULL." for a null tree in
// compact form, "Failed to write JSON, PropertyTree holds a NaN or infinite real." in both forms
// (JSON has no text for them), or PropertyTree::kDepthError. Safe for concurrent use.
std::string writeJsonToBuffer(const PropertyTree& tree, bool readable);

}  // namespace Orvane
