#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "Keel/IO/DataInputString.h"
#include "Keel/IO/DataOutputString.h"
#include "Keel/IO/OrvaneIO/CommunicationChannel.h"
#include "Keel/IO/OrvaneIO/DataInputPipe.h"
#include "Keel/IO/OrvaneIO/PipeHandle.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataInputRawProtocol.h"
#include "tests/Keel/IO/PipeFixtures.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"

namespace Orvane::Core {
namespace {

using Orvane::Test::Descriptor;
using Orvane::Test::LogCapture;
using Orvane::Test::WriteAll;

std::string Frame(const std::string& payload) {
  std::string frame(8, '\0');
  for (int i = 0; i < 8; ++i) frame[i] = static_cast<char>(uint64_t{payload.size()} >> (8 * i));
  return frame + payload;
}

std::string Header(uint64_t length) {
  std::string header(8, '\0');
  for (int i = 0; i < 8; ++i) header[i] = static_cast<char>(length >> (8 * i));
  return header;
}

uint8_t* Bytes(std::string& text) { return reinterpret_cast<uint8_t*>(text.data()); }

// Records the sizes the channel announces; never calls back into the channel.
class RecordingHandler : public IDataAvailableHandler {
 public:
  void OnDataAvailable(uint64_t size) override {
    sizes_.change([&](std::vector<uint64_t>& sizes) { sizes.push_back(size); });
  }

  // The sizes once there are at least count of them, or what came before the deadline.
  std::vector<uint64_t> waitFor(std::size_t count) const {
    sizes_.waitUntil([&](const std::vector<uint64_t>& sizes) { return sizes.size() >= count; });
    return sizes_.get();
  }

 private:
  Orvane::Test::Watched<std::vector<uint64_t>> sizes_;
};

TEST(ChannelWireTest, AFrameIsTheLittleEndianLengthThenThePayload) {
  std::string wire;
  std::string unused;
  auto channel = CommunicationChannel::Create(DataInputString::Create(&unused),
                                              DataOutputString::Create(&wire), false);
  std::string hello = "hello";
  EXPECT_EQ(channel->Write(Bytes(hello), 5), 5u);
  EXPECT_EQ(wire, std::string("\x05\0\0\0\0\0\0\0hello", 13));
  EXPECT_EQ(channel->Write(nullptr, 0), 0u);
  EXPECT_EQ(wire, std::string("\x05\0\0\0\0\0\0\0hello\0\0\0\0\0\0\0\0", 21));
}

TEST(ChannelPlainTest, ReadPassesThroughAndReadHeaderDecodesLengths) {
  std::string wire = Frame("abc") + Header(0x0102030405060708ull) + "xyz";
  std::string unused;
  auto channel = CommunicationChannel::Create(DataInputString::Create(&wire),
                                              DataOutputString::Create(&unused), false);
  RecordingHandler handler;
  channel->SetDataAvailableHandler(&handler);
  EXPECT_EQ(channel->ReadHeader(), 3u);
  std::string payload(3, '\0');
  EXPECT_EQ(channel->Read(Bytes(payload), 3), 3u);
  EXPECT_EQ(payload, "abc");
  EXPECT_EQ(channel->ReadHeader(), 0x0102030405060708ull);
  // Three bytes are not a length: the end of the stream.
  EXPECT_EQ(channel->ReadHeader(), 0u);
  EXPECT_FALSE(channel->IsDataAvaliable());
  EXPECT_TRUE(handler.waitFor(0).empty());
}

// A threaded channel reading a real pipe whose writing end the test holds.
class ThreadedChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    readEnd_.reset(ends[0]);
    peer_.reset(ends[1]);
  }

  boost::intrusive_ptr<IDataChannel> Open(
      uint64_t maxFrame = CommunicationChannel::kDefaultMaxFrame) {
    PipeHandle handle{readEnd_.get()};
    // The Raw protocol hands on whatever one transfer brings: the channel gathers frames itself.
    auto input = DataInputPipe::Create(&handle, std::make_unique<ByteDataInputRawProtocol>());
    auto channel =
        CommunicationChannel::Create(input, DataOutputString::Create(&sent_), true, maxFrame);
    channel->SetDataAvailableHandler(&handler_);
    return channel;
  }

  bool Send(const std::string& bytes) { return WriteAll(peer_.get(), bytes); }

  std::string ReadAll(IDataChannel& channel, uint64_t size) {
    std::string text(size, '\0');
    text.resize(channel.Read(Bytes(text), size));
    return text;
  }

  Descriptor readEnd_;
  Descriptor peer_;
  std::string sent_;
  RecordingHandler handler_;
  LogCapture log_;
};

TEST_F(ThreadedChannelTest, HoldsEachMessageUntilItHasBeenReadInPieces) {
  // The handler is set right after the thread starts: frames are sent once it is there.
  auto channel = Open();
  ASSERT_TRUE(Send(Frame("hello")));
  EXPECT_EQ(handler_.waitFor(1), std::vector<uint64_t>{5});
  EXPECT_TRUE(channel->IsDataAvaliable());

  ASSERT_TRUE(Send(Frame("abc")));
  EXPECT_EQ(ReadAll(*channel, 2), "he");
  EXPECT_TRUE(channel->IsDataAvaliable());
  EXPECT_EQ(handler_.waitFor(1).size(), 1u) << "the next frame waits for this one to be read";
  EXPECT_EQ(ReadAll(*channel, 3), "llo");

  EXPECT_EQ(handler_.waitFor(2), (std::vector<uint64_t>{5, 3}));
  // More than remains gives what remains, and the message is then used up.
  EXPECT_EQ(ReadAll(*channel, 100), "abc");
  EXPECT_FALSE(channel->IsDataAvaliable());
}

TEST_F(ThreadedChannelTest, ReadWaitsForTheFirstFrame) {
  auto channel = Open();
  auto reading = std::async(std::launch::async, [&] { return ReadAll(*channel, 4); });
  ASSERT_TRUE(Send(Frame("late")));
  EXPECT_EQ(reading.get(), "late");
}

TEST_F(ThreadedChannelTest, ADestroyedChannelWithAnUnreadMessageLetsItsThreadGo) {
  auto channel = Open();
  ASSERT_TRUE(Send(Frame("unread")));
  EXPECT_EQ(handler_.waitFor(1), std::vector<uint64_t>{6});
  channel.reset();
}

// The reader thread waits inside a frame header for a peer that keeps its end open and says
// nothing more: destroying the channel cancels that wait instead of waiting for the peer.
TEST_F(ThreadedChannelTest, DestructionEndsTheWaitForASilentPeer) {
  auto channel = Open();
  ASSERT_TRUE(Send(Header(5).substr(0, 4)));
  ASSERT_TRUE(log_.waitForLine("^I 4 bytes have been read$"));
  auto destroying = std::async(std::launch::async, [&channel] { channel.reset(); });
  if (destroying.wait_for(Orvane::Test::kEventuallyDeadline) != std::future_status::ready) {
    ADD_FAILURE() << "destruction waits for the peer";
    peer_.reset();  // ends the wait, so that the test does not hang
  }
  destroying.get();
}

struct EndCase {
  const char* name;
  std::string bytes;  // what the peer sends before closing its end (or not)
  bool peerCloses;
  uint64_t maxFrame;
  const char* errorLine;  // empty for a regular end
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class ChannelEndTest : public ThreadedChannelTest, public testing::WithParamInterface<EndCase> {};

// After "ok" the stream ends, regularly or by a broken frame: readers get 0 instead of waiting,
// no handler hears of it, and the channel goes at once.
TEST_P(ChannelEndTest, ReadersGetNothingOnceTheStreamHasEnded) {
  const EndCase& c = GetParam();
  auto channel = Open(c.maxFrame);
  ASSERT_TRUE(Send(Frame("ok") + c.bytes));
  if (c.peerCloses) peer_.reset();
  EXPECT_EQ(ReadAll(*channel, 2), "ok");
  EXPECT_EQ(ReadAll(*channel, 8), "");
  EXPECT_EQ(ReadAll(*channel, 8), "") << "the end stays the end";
  EXPECT_FALSE(channel->IsDataAvaliable());
  EXPECT_EQ(handler_.waitFor(1), std::vector<uint64_t>{2});
  if (*c.errorLine != '\0') {
    EXPECT_TRUE(log_.contains(c.errorLine)) << c.errorLine;
  } else {
    EXPECT_TRUE(log_.linesContaining("The channel").empty());
  }
  channel.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ChannelEndTest,
    testing::Values(
        EndCase{"EmptyFrame", Header(0) + Frame("never"), false,
                CommunicationChannel::kDefaultMaxFrame, ""},
        EndCase{"PeerClosed", "", true, CommunicationChannel::kDefaultMaxFrame, ""},
        EndCase{"HalfAHeader", std::string("\x03\x00\x00", 3), true,
                CommunicationChannel::kDefaultMaxFrame,
                "The channel's input ended inside a frame header"},
        EndCase{"PayloadCutShort", Header(10) + "abc", true, CommunicationChannel::kDefaultMaxFrame,
                "The channel's input ended inside a frame of 10 bytes"},
        EndCase{"AboveTheLimit", Frame(std::string(17, 'x')), false, 16,
                "The channel's peer announced a frame of 17 bytes, above the limit of 16"},
        // A length no memory could hold is refused before anything is allocated.
        EndCase{"HugeLength", Header(~uint64_t{0}), false, CommunicationChannel::kDefaultMaxFrame,
                "The channel's peer announced a frame of 18446744073709551615 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// An input that fails on its first read.
class FailingInput : public virtual IByteDataInput {
 public:
  uint64_t Read(uint8_t*, uint64_t) override { throw std::runtime_error("the device went away"); }
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  RefCountImpl counter_;
};

// A failure on the reader thread ends the stream there, logged, instead of ending the process.
TEST(ChannelFailureTest, AnInputThatThrowsEndsTheStream) {
  LogCapture log;
  std::string unused;
  auto channel =
      CommunicationChannel::Create(new FailingInput(), DataOutputString::Create(&unused), true);
  uint8_t byte = 0;
  EXPECT_EQ(channel->Read(&byte, 1), 0u);
  EXPECT_TRUE(log.contains("The channel's reader stopped on an exception: the device went away"));
}

}  // namespace
}  // namespace Orvane::Core
