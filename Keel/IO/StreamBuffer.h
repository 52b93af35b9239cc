#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "Keel/IO/IDataInput.h"
#include "Keel/IO/IDataOutput.h"

// Copies between whole streams and memory. The input functions read what the stream holds from
// its position to its size, and throw IOException (TagDescription kStreamEndedEarly, TagDetails
// with the counts) when the stream delivers less: a short read never passes for the contents.
// Whatever the streams throw passes through.
namespace Orvane::Core {

inline constexpr const char* kStreamEndedEarly = "The stream ended before its size";

// The remaining bytes, with one 0 byte more when addTerminatingZero is set.
std::vector<uint8_t> StreamToBuffer(IDataInput* input, bool addTerminatingZero);
std::string StreamToBufferString(IDataInput* input);

// One Write of the whole contents; returns what that Write took.
uint64_t BufferToStream(const std::vector<uint8_t>& buffer, IDataOutput* output);
uint64_t BufferToStream(const std::string& text, IDataOutput* output);

// The digest of the remaining bytes with the caller's text, as MD5Generate(data, text) of
// platform/base/Hash.h gives it.
std::string MD5Generate(const boost::intrusive_ptr<IDataInput>& input, const std::string& text);

}  // namespace Orvane::Core
