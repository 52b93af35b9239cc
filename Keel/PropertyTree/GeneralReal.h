#pragma once

#include <string>

namespace Orvane {

// Appends `value` as printf's %.<precision>g writes it in the classic locale (the default float
// field of a stream), when the value's shortest round-trip digits settle the rounding to
// `precision` digits; returns false, appending nothing, when they do not (a tail close to a half,
// more than 12 digits asked for, a subnormal, a NaN or an infinity), for the exact formatter to
// take over. Much cheaper than std::to_chars with a precision, which works from the exact binary
// value.
bool appendGeneralReal(std::string& out, double value, int precision);

}  // namespace Orvane
