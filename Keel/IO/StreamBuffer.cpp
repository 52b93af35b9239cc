/*
 * Moves the rest of a stream into memory, and whole buffers out to a stream. The input functions
 * size their result once from the stream's size and position, then have ReadExactly fill it, so
 * bytes added to the stream later are not picked up.
 */
#include "Keel/IO/StreamBuffer.h"

#include "Keel/IO/IOException.h"
#include "Keel/IO/ThrowAt.h"
#include "platform/base/Hash.h"

namespace Orvane::Core {
namespace {

uint64_t Remaining(const IDataInput& input) {
  // A position at or past the size gives 0; the unsigned subtraction would otherwise wrap to a
  // huge count.
  const uint64_t size = input.GetSize();
  const uint64_t position = input.GetPosition();
  return position < size ? size - position : 0;
}

// Fills count bytes from the input, which may deliver them in several pieces.
void ReadExactly(IDataInput& input, uint8_t* buffer, uint64_t count, const char* function) {
  uint64_t total = 0;
  while (total < count) {
    const uint64_t got = input.Read(buffer + total, count - total);
    // A read of 0 ends the loop, which could otherwise spin forever; the check below turns the gap
    // into an exception.
    if (got == 0) break;
    total += got;
  }
  if (total < count) {
    ORVANE_THROW_AT(IOException() << TagDescription(kStreamEndedEarly)
                                  << TagDetails(std::to_string(total) + " of " +
                                                std::to_string(count) + " bytes"),
                    function);
  }
}

std::vector<uint8_t> ReadAll(IDataInput& input, bool addTerminatingZero, const char* function) {
  const uint64_t count = Remaining(input);
  // Zero-filled, so the extra last byte already is the terminator; ReadExactly gets count and
  // never reaches it.
  std::vector<uint8_t> buffer(count + (addTerminatingZero ? 1 : 0), 0);
  ReadExactly(input, buffer.data(), count, function);
  return buffer;
}

}  // namespace

std::vector<uint8_t> StreamToBuffer(IDataInput* input, bool addTerminatingZero) {
  return ReadAll(*input, addTerminatingZero, "StreamToBuffer");
}

std::string StreamToBufferString(IDataInput* input) {
  std::string text(Remaining(*input), '\0');
  ReadExactly(*input, reinterpret_cast<uint8_t*>(text.data()), text.size(), "StreamToBufferString");
  return text;
}

uint64_t BufferToStream(const std::vector<uint8_t>& buffer, IDataOutput* output) {
  return output->Write(buffer.data(), buffer.size());
}

uint64_t BufferToStream(const std::string& text, IDataOutput* output) {
  return output->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string MD5Generate(const boost::intrusive_ptr<IDataInput>& input, const std::string& text) {
  return MD5Generate(ReadAll(*input, false, "MD5Generate"), text);
}

}  // namespace Orvane::Core
