#pragma once

#include "Keel/PropertyTree/TextSink.h"

namespace Orvane {

// Appends `value` as printf's %.<precision>g writes it in the classic locale (a stream's default
// float field), when one scaling by an exact power of ten settles the rounding to `precision`
// digits; returns false, appending nothing, when it cannot (a value close to a rounding tie, more
// than 12 digits asked for, a magnitude far from 1, a subnormal, a NaN or an infinity), for the
// exact formatter to take over. Much cheaper than std::to_chars with a precision.
bool appendGeneralReal(TextSink& out, double value, int precision);

}  // namespace Orvane
