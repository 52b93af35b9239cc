/*
 * Turns a byte input and a byte output into a channel of length-prefixed messages. In threaded
 * mode Run receives a frame into message_, announces it and sleeps on consumed_ until Read has
 * handed out the last byte, so one message is held at a time. In plain mode no thread exists, and
 * Read and ReadHeader go straight to the input. Writing is the same in both modes and does not
 * touch the received message, which mutex_ guards.
 */
#include "Keel/IO/OrvaneIO/CommunicationChannel.h"

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/crash/TrackException.h"

namespace Orvane::Core {
namespace {

constexpr uint64_t kHeaderBytes = 8;
// Payloads are received in steps, so that a length alone never makes the channel allocate more
// than the peer has really sent.
constexpr uint64_t kReceiveStep = uint64_t{64} << 10;

// Reads until count bytes have come or the input delivers nothing; returns the bytes read.
uint64_t ReadUpTo(IByteDataInput& input, uint8_t* buffer, uint64_t count) {
  uint64_t total = 0;
  // One Read may deliver less than asked, so a header arriving as 3 and then 5 bytes takes two
  // passes.
  while (total < count) {
    const uint64_t got = input.Read(buffer + total, count - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

// Puts the lowest byte first whatever the machine's byte order: 300 becomes 44, 1 and six zeros.
void EncodeLength(uint64_t length, uint8_t* header) {
  for (uint64_t i = 0; i < kHeaderBytes; ++i) header[i] = static_cast<uint8_t>(length >> (8 * i));
}

uint64_t DecodeLength(const uint8_t* header) {
  uint64_t length = 0;
  // Each byte is widened to 64 bits before the shift, which reaches 56 and would overrun an int;
  // 44 and 1 give 44 + 256 = 300.
  for (uint64_t i = 0; i < kHeaderBytes; ++i) length |= uint64_t{header[i]} << (8 * i);
  return length;
}

// The next length, or no value when the input ends before a whole header.
std::optional<uint64_t> ReceiveLength(IByteDataInput& input) {
  uint8_t header[kHeaderBytes] = {};
  const uint64_t got = ReadUpTo(input, header, kHeaderBytes);
  if (got == kHeaderBytes) return DecodeLength(header);
  // An end with 0 bytes read falls between frames and is not logged; 1 to 7 bytes mean a cut
  // header.
  if (got != 0) LOG(ERROR) << "The channel's input ended inside a frame header";
  return std::nullopt;
}

}  // namespace

class CommunicationChannel::Impl {
 public:
  Impl(boost::intrusive_ptr<IByteDataInput> input, boost::intrusive_ptr<IByteDataOutput> output,
       bool threaded, uint64_t maxFrame)
      : input_(std::move(input)),
        output_(std::move(output)),
        threaded_(threaded),
        maxFrame_(maxFrame) {}

  ~Impl() {
    if (thread_.joinable()) {
      // stop_ is set first, so that a thread woken by Cancel or by a notification finds it set.
      // Taking and dropping mutex_ before notifying closes the gap in which a waiter has tested
      // its condition but is not yet asleep and would miss the wake-up.
      stop_ = true;
      input_->Cancel();
      { std::lock_guard<std::mutex> lock(mutex_); }
      available_.notify_all();
      consumed_.notify_all();
      thread_.join();
    }
    // Released only after the join, since the reader thread uses input_ until it ends.
    output_.reset();
    input_.reset();
  }

  void Start() {
    if (threaded_) thread_ = std::thread([this] { Run(); });
  }

  bool Threaded() const { return threaded_; }
  IByteDataInput& Input() { return *input_; }
  IByteDataOutput& Output() { return *output_; }

  uint64_t Read(uint8_t* buffer, uint64_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    available_.wait(lock, [this] { return dataAvailable_ || stop_ || ended_; });
    // A held message wins over stop_ and ended_, so the last one can still be read after the
    // stream has ended.
    if (!dataAvailable_) return 0;
    // A 10-byte message read 4 bytes at a time gives 4, 4 and 2; the third call empties the slot
    // and wakes the reader thread.
    const uint64_t count = std::min<uint64_t>(size, message_.size() - offset_);
    if (count > 0) std::memcpy(buffer, message_.data() + offset_, count);
    offset_ += count;
    if (offset_ >= message_.size()) {
      dataAvailable_ = false;
      offset_ = 0;
      message_.clear();
      consumed_.notify_one();
    }
    return count;
  }

  bool DataAvailable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dataAvailable_;
  }

  void SetHandler(IDataAvailableHandler* handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = handler;
  }

 private:
  void Run() {
    try {
      while (!stop_ && ReceiveFrame()) {
        std::unique_lock<std::mutex> lock(mutex_);
        consumed_.wait(lock, [this] { return !dataAvailable_ || stop_; });
      }
    } catch (const std::exception& e) {
      LOG(ERROR) << "The channel's reader stopped on an exception: " << e.what();
      TrackException("std::exception", e.what());
    } catch (...) {
      LOG(ERROR) << "The channel's reader stopped on an unknown exception";
      TrackException("unknown", "The channel's reader stopped on an unknown exception");
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under mutex_ so that a Read between its test and its sleep cannot miss the end.
      ended_ = true;
    }
    available_.notify_all();
  }

  // Receives one frame and offers it to readers; false at the end of the stream.
  bool ReceiveFrame() {
    const std::optional<uint64_t> length = ReceiveLength(*input_);
    if (!length || *length == 0) return false;
    if (*length > maxFrame_) {
      LOG(ERROR) << "The channel's peer announced a frame of " << *length
                 << " bytes, above the limit of " << maxFrame_ << "; the stream is ended";
      return false;
    }
    std::vector<uint8_t> payload;
    while (payload.size() < *length) {
      if (stop_) return false;
      const uint64_t have = payload.size();
      // A frame of 150000 bytes grows the payload by 65536, 65536 and 18928, each step only after
      // the one before has fully arrived.
      const uint64_t step = std::min(*length - have, kReceiveStep);
      payload.resize(have + step);
      if (ReadUpTo(*input_, payload.data() + have, step) < step) {
        LOG(ERROR) << "The channel's input ended inside a frame of " << *length << " bytes";
        return false;
      }
    }
    if (stop_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    message_ = std::move(payload);
    offset_ = 0;
    dataAvailable_ = true;
    // Called once the message is in place, so a handler that throws leaves it readable; Run then
    // catches the exception and wakes the readers.
    if (handler_ != nullptr) handler_->OnDataAvailable(*length);
    available_.notify_all();
    return true;
  }

  boost::intrusive_ptr<IByteDataInput> input_;
  boost::intrusive_ptr<IByteDataOutput> output_;
  const bool threaded_;
  const uint64_t maxFrame_;
  // Atomic because the reader thread also tests it without mutex_, between frames and between
  // receive steps.
  std::atomic<bool> stop_{false};

  // Guards everything below it; the handler is called with it held.
  mutable std::mutex mutex_;
  std::condition_variable consumed_;   // the reader thread waits for the message to be read
  std::condition_variable available_;  // Read waits for a message or the end
  std::vector<uint8_t> message_;
  uint64_t offset_ = 0;
  bool dataAvailable_ = false;
  bool ended_ = false;
  IDataAvailableHandler* handler_ = nullptr;

  std::thread thread_;  // last, so that it is joined before the rest goes
};

boost::intrusive_ptr<IDataChannel> CommunicationChannel::Create(
    boost::intrusive_ptr<IByteDataInput> input, boost::intrusive_ptr<IByteDataOutput> output,
    bool threaded, uint64_t maxFrame) {
  auto* channel = new CommunicationChannel(std::move(input), std::move(output), threaded, maxFrame);
  boost::intrusive_ptr<IDataChannel> result(channel);
  channel->impl_->Start();
  return result;
}

CommunicationChannel::CommunicationChannel(boost::intrusive_ptr<IByteDataInput> input,
                                           boost::intrusive_ptr<IByteDataOutput> output,
                                           bool threaded, uint64_t maxFrame)
    : impl_(std::make_unique<Impl>(std::move(input), std::move(output), threaded, maxFrame)) {}

CommunicationChannel::~CommunicationChannel() = default;

uint64_t CommunicationChannel::Read(uint8_t* buffer, uint64_t size) {
  if (!impl_->Threaded()) return impl_->Input().Read(buffer, size);
  return impl_->Read(buffer, size);
}

uint64_t CommunicationChannel::Write(const uint8_t* buffer, uint64_t size) {
  uint8_t header[kHeaderBytes];
  EncodeLength(size, header);
  // A partial length would leave the peer reading the payload as a length.
  if (impl_->Output().Write(header, kHeaderBytes) != kHeaderBytes) return 0;
  return size == 0 ? 0 : impl_->Output().Write(buffer, size);
}

uint64_t CommunicationChannel::ReadHeader() { return ReceiveLength(impl_->Input()).value_or(0); }

bool CommunicationChannel::IsDataAvaliable() const { return impl_->DataAvailable(); }

void CommunicationChannel::SetDataAvailableHandler(IDataAvailableHandler* handler) {
  impl_->SetHandler(handler);
}

// Leaves stop_ unset, so in threaded mode the reader thread still waits for a held message to be
// read before it goes back to the input.
void CommunicationChannel::Cancel() { impl_->Input().Cancel(); }

}  // namespace Orvane::Core
