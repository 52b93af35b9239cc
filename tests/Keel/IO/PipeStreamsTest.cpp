/*
 * Runs the pipe, standard and duplex streams against real FIFOs, anonymous pipes, local sockets
 * and child processes, and ends with the generated temporary names. The stream under test usually
 * sits at one end and plain system calls at the other, often on a second thread because opening a
 * FIFO blocks until both ends arrive. The fixtures share a scratch folder and a log capture, and
 * many checks read the log to learn what a stream did inside, such as the size of a transfer.
 * Parameterized tests take a case struct holding a callable and the results expected from it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/exception/get_error_info.hpp>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <string>

#include "Keel/IO/IOException.h"
#include "Keel/IO/OrvaneIO/DataInputOutputPipe.h"
#include "Keel/IO/OrvaneIO/DataInputPipe.h"
#include "Keel/IO/OrvaneIO/DataOutputPipe.h"
#include "Keel/IO/OrvaneIO/DataStdInput.h"
#include "Keel/IO/OrvaneIO/DataStdOutput.h"
#include "Keel/IO/OrvaneIO/PipeHandle.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataInputDefaultProtocol.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataInputRawProtocol.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataOutputDefaultProtocol.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataOutputRawProtocol.h"
#include "Keel/IO/OrvaneIO/TempNames.h"
#include "tests/Keel/IO/PipeFixtures.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane::Core {
namespace {

using Orvane::Test::Descriptor;
using Orvane::Test::LogCapture;
using Orvane::Test::MakeFifo;
using Orvane::Test::ReadToEnd;
using Orvane::Test::ScratchFolder;
using Orvane::Test::WriteAll;

// Repeats the alphabet, so byte 26 is 'a' again. A lost piece of 700 bytes shifts the text by 700
// % 26 = 24 letters and a lost 1024 by 10, so either shows when the contents are compared.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// The non-const overload yields a buffer that a read can fill, the const one a source for a write.
// Either pointer is valid only until the string is resized or destroyed.
uint8_t* Bytes(std::string& text) { return reinterpret_cast<uint8_t*>(text.data()); }
const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// Opens the other end of a FIFO on its own thread: opening waits for both ends.
std::future<int> OpenPeer(const std::string& fifo, int flags) {
  // The async policy is needed: a deferred call would run open only at get(), while the test
  // thread already waits in its own open for this peer. The name is captured by value because the
  // thread may outlast the caller's argument.
  return std::async(std::launch::async, [fifo, flags] { return ::open(fifo.c_str(), flags); });
}

// GoogleTest constructs a fixture anew for each test, so the folder and the log capture are fresh
// objects every time and fixed names such as "fifo" can be reused.
class PipeTest : public testing::Test {
 protected:
  ScratchFolder folder_{"keel-pipes"};
  LogCapture log_;
};

// The callable returns the number of bytes moved, whichever reading method it uses, so that one
// test body can check them alike. PrintTo lets GoogleTest show the case's name in its messages in
// place of the struct's raw bytes.
struct WholeReadCase {
  const char* name;
  friend void PrintTo(const WholeReadCase& c, std::ostream* os) { *os << c.name; }
  std::function<uint64_t(IByteDataInputEx&, uint8_t*, uint64_t)> read;
};

class PipeWholeReadTest : public PipeTest, public testing::WithParamInterface<WholeReadCase> {};

TEST_P(PipeWholeReadTest, GathersPiecesIntoTransfersOfAtMostOneKibibyte) {
  const std::string fifo = MakeFifo(folder_.path(), "fifo");
  const std::string sent = Pattern(3000);
  // The lambda refers to the locals above it. A future from std::async waits for its thread when
  // destroyed, and this one is declared after those locals, so it is destroyed before them.
  auto peer = std::async(std::launch::async, [&] {
    Descriptor out(::open(fifo.c_str(), O_WRONLY));
    // 3000 bytes go out as four pieces of 700 and one of 200, since substr stops at the end of the
    // string. No piece matches the 1024 limit, so the reader has to join what arrives.
    for (std::size_t at = 0; at < sent.size(); at += 700) {
      if (!WriteAll(out.get(), sent.substr(at, 700))) return false;
    }
    return true;
  });
  auto input = DataInputPipe::Create(fifo, false);
  std::string got(sent.size(), '\0');
  EXPECT_EQ(GetParam().read(*input, Bytes(got), got.size()), sent.size());
  EXPECT_TRUE(peer.get());
  EXPECT_EQ(got, sent);

  const auto asks = log_.linesContaining("Trying to read ");
  // Without this check the loop below would pass on an empty list and prove nothing about the
  // transfer sizes.
  EXPECT_FALSE(asks.empty());
  for (const std::string& line : asks) {
    unsigned long asked = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "I Trying to read %lu bytes from the input pipe", &asked),
              1)
        << line;
    EXPECT_LE(asked, 1024u);
  }
  EXPECT_EQ(input->GetMaxReadSizeAtTime(), 1024u);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, PipeWholeReadTest,
    testing::Values(WholeReadCase{"DefaultRead",
                                  [](IByteDataInputEx& in, uint8_t* buffer, uint64_t size) {
                                    return in.Read(buffer, size);
                                  }},
                    WholeReadCase{"ReadRaw",
                                  [](IByteDataInputEx& in, uint8_t* buffer, uint64_t size) {
                                    uint64_t done = 0;
                                    // ReadRaw reports success through its result and the count
                                    // through the third argument; handing back the count gives
                                    // this case the same shape as Read.
                                    EXPECT_TRUE(in.ReadRaw(buffer, size, &done));
                                    return done;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

struct EarlyEndCase {
  const char* name;
  friend void PrintTo(const EarlyEndCase& c, std::ostream* os) { *os << c.name; }
  // A factory is stored because GoogleTest copies parameters and a unique_ptr cannot be copied.
  // The stream then gets a protocol of its own.
  std::function<std::unique_ptr<IByteDataInputProtocol>()> protocol;
  uint64_t expected;
};

class PipeEarlyEndTest : public PipeTest, public testing::WithParamInterface<EarlyEndCase> {};

// The peer sends 40 of the 100 bytes asked for, and its Descriptor closes as the lambda returns.
// Bytes already written stay in the pipe after that, so the reader gets 40 and then the end of
// file, whichever side runs first. The two protocols differ in the count they report for this: 40
// or 0.
TEST_P(PipeEarlyEndTest, APeerThatClosesEarlyEndsTheReadWithAWarning) {
  const std::string fifo = MakeFifo(folder_.path(), "fifo");
  auto peer = std::async(std::launch::async, [&] {
    Descriptor out(::open(fifo.c_str(), O_WRONLY));
    return WriteAll(out.get(), Pattern(40));
  });
  auto input = DataInputPipe::Create(fifo, GetParam().protocol(), false);
  std::string got(100, '\0');
  EXPECT_EQ(input->Read(Bytes(got), got.size()), GetParam().expected);
  EXPECT_TRUE(peer.get());
  EXPECT_TRUE(
      log_.contains("The read syscall returned EOF. The other process probably has crashed."));
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, PipeEarlyEndTest,
    testing::Values(EarlyEndCase{"RawCountsWhatCame",
                                 [] { return std::make_unique<ByteDataInputRawProtocol>(); }, 40},
                    // All or nothing: an unfinished request counts nothing.
                    EarlyEndCase{"DefaultCountsNothing",
                                 [] { return std::make_unique<ByteDataInputDefaultProtocol>(); },
                                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PipeTest, WritesReachTheReaderAndAGoneReaderFailsTheWrite) {
  const std::string fifo = MakeFifo(folder_.path(), "fifo");
  const std::string sent = Pattern(3000);
  {
    auto reader = std::async(std::launch::async, [&] {
      Descriptor in(::open(fifo.c_str(), O_RDONLY));
      return ReadToEnd(in.get());
    });
    auto output = DataOutputPipe::Create(fifo, false);
    EXPECT_EQ(output->Write(Bytes(sent), sent.size()), sent.size());
    EXPECT_EQ(output->GetMaxWriteSizeAtTime(), 1024u);
    // The reader collects until end of file, which comes when the writing end closes. Waiting for
    // its result before this reset would leave both sides waiting.
    output.reset();
    EXPECT_EQ(reader.get(), sent);
  }

  // The peer has to be started before Create, as each open waits for the other. Its descriptor is
  // then closed without reading, which leaves a pipe with a writer and no reader.
  auto peer = OpenPeer(fifo, O_RDONLY);
  auto output = DataOutputPipe::Create(fifo, std::make_unique<ByteDataOutputRawProtocol>(), false);
  ::close(peer.get());
  // No reader is left: the process survives the write, which fails.
  EXPECT_EQ(output->Write(Bytes(sent), sent.size()), 0u);
  EXPECT_TRUE(log_.contains("Write failed, errno == " + std::to_string(EPIPE) +
                            ", descrption:" + std::strerror(EPIPE)));
}

// Holds what differs between the two sides: the call that opens, the exception's description, the
// start of the log line and the function name recorded in the exception.
struct OpenFailureCase {
  const char* name;
  friend void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(const std::string&)> open;
  const char* description;
  const char* logLine;
  const char* function;
};

class PipeOpenFailureTest : public PipeTest, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(PipeOpenFailureTest, LogsTheNameThenThrowsTheSystemError) {
  const OpenFailureCase& c = GetParam();
  // Nothing is created under this name, so the open fails with ENOENT, and both the code and its
  // strerror text are expected in the exception.
  const std::string name = (folder_.path() / "missing").string();
  try {
    c.open(name);
    FAIL() << "no exception";
  } catch (const IOException& e) {
    EXPECT_EQ(GetErrorInfoText<TagDescription>(e), c.description);
    ASSERT_NE(boost::get_error_info<TagSystemErrorCode>(e), nullptr);
    EXPECT_EQ(*boost::get_error_info<TagSystemErrorCode>(e), ENOENT);
    EXPECT_EQ(GetErrorInfoText<TagDetails>(e), std::strerror(ENOENT));
    EXPECT_STREQ(*boost::get_error_info<boost::throw_function>(e), c.function);
  }
  // Comparing with a list of one element checks the severity prefix and the full text, and also
  // that the failure is logged exactly once.
  EXPECT_EQ(log_.linesContaining(c.logLine + name),
            std::vector<std::string>{std::string("E ") + c.logLine + name});
}

INSTANTIATE_TEST_SUITE_P(
    Sides, PipeOpenFailureTest,
    testing::Values(
        OpenFailureCase{
            "Input", [](const std::string& name) { DataInputPipe::Create(name, false); },
            "Failed to open input pipe", "Failed to open the input pipe ", "DataInputPipe"},
        OpenFailureCase{
            "Output", [](const std::string& name) { DataOutputPipe::Create(name, false); },
            "Failed to open output pipe", "Failed to open the output pipe ", "DataOutputPipe"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe made over a handle of descriptors this test owns.
class HandlePipeTest : public PipeTest {
 protected:
  // pipe2 puts the reading end in ends[0] and the writing end in ends[1]. Handing both to
  // Descriptor members means that the fixture closes them, whatever the streams do.
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
  }

  // The handle is a local passed by address and is gone when this returns, while the stream is
  // used afterwards. The protocol may be null, which the wiring cases rely on. Output follows the
  // same pattern for the writing end.
  boost::intrusive_ptr<IByteDataInputEx> Input(std::unique_ptr<IByteDataInputProtocol> protocol) {
    PipeHandle handle{readEnd_.get()};
    return DataInputPipe::Create(&handle, std::move(protocol));
  }
  boost::intrusive_ptr<IByteDataOutputEx> Output(
      std::unique_ptr<IByteDataOutputProtocol> protocol) {
    PipeHandle handle{writeEnd_.get()};
    return DataOutputPipe::Create(&handle, std::move(protocol));
  }

  // As fixture members these outlive the streams, which are locals of the test bodies, so a stream
  // is not left with a descriptor closed under it.
  Descriptor readEnd_;
  Descriptor writeEnd_;
};

TEST_F(HandlePipeTest, LeavesTheDescriptorsItDoesNotOwnOpen) {
  // The second round works only if destroying the first round's streams left both descriptors
  // open. Four bytes fit in the pipe's buffer, so a single thread can write and then read without
  // blocking.
  for (int round = 0; round < 2; ++round) {
    auto output = Output(std::make_unique<ByteDataOutputRawProtocol>());
    auto input = Input(std::make_unique<ByteDataInputRawProtocol>());
    std::string ping = "ping";
    EXPECT_EQ(output->Write(Bytes(ping), 4), 4u);
    std::string got(4, '\0');
    EXPECT_EQ(input->Read(Bytes(got), 4), 4u);
    EXPECT_EQ(got, ping);
  }
  // F_GETFD changes nothing and returns -1 for a closed descriptor, which makes it a plain test of
  // whether the number is still open.
  EXPECT_NE(::fcntl(readEnd_.get(), F_GETFD), -1);
  EXPECT_NE(::fcntl(writeEnd_.get(), F_GETFD), -1);
  EXPECT_FALSE(log_.contains("Closing"));
}

struct WiringCase {
  const char* name;
  friend void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.name; }
  // Makes a stream from the fixture's descriptors, tries to move one byte and returns the count
  // reported, which the test expects to be 0.
  std::function<uint64_t(HandlePipeTest&)> transfer;
  const char* errorLine;
};

// Input and Output are protected in HandlePipeTest, and the callables of the cases are not
// members. The using-declarations make both public here, which is why those callables cast the
// fixture to this type first. The cast is valid because the test passes itself, an object derived
// from this class.
class PipeWiringTest : public HandlePipeTest, public testing::WithParamInterface<WiringCase> {
 public:
  using HandlePipeTest::Input;
  using HandlePipeTest::Output;
};

TEST_P(PipeWiringTest, AMissingLinkLogsItsErrorAndMovesNothing) {
  EXPECT_EQ(GetParam().transfer(*this), 0u);
  EXPECT_EQ(log_.linesContaining(GetParam().errorLine),
            std::vector<std::string>{std::string("E ") + GetParam().errorLine});
  EXPECT_FALSE(log_.contains("Trying to")) << "no system call is made";
}

// Create receives one protocol, then SetProtocol puts a second object in its place. The cases
// expect that second one to report that it has no implementation, so replacing a protocol does not
// by itself tie it to the stream. SetProtocol is called on the concrete class, hence the cast from
// the interface.
template <typename Protocol>
uint64_t ReadThroughUnbound(HandlePipeTest& test) {
  auto input = static_cast<PipeWiringTest&>(test).Input(std::make_unique<Protocol>());
  dynamic_cast<DataInputPipe&>(*input).SetProtocol(std::make_unique<Protocol>());
  uint8_t byte = 0;
  return input->Read(&byte, 1);
}

// The writing counterpart: the byte is only there to make the request non-empty, since an empty
// one succeeds without reaching the system.
template <typename Protocol>
uint64_t WriteThroughUnbound(HandlePipeTest& test) {
  auto output = static_cast<PipeWiringTest&>(test).Output(std::make_unique<Protocol>());
  dynamic_cast<DataOutputPipe&>(*output).SetProtocol(std::make_unique<Protocol>());
  const uint8_t byte = 1;
  return output->Write(&byte, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Links, PipeWiringTest,
    testing::Values(WiringCase{"InputWithoutProtocol",
                               [](HandlePipeTest& t) {
                                 // A null protocol does not stop Create; the error appears only
                                 // when a transfer is tried.
                                 auto input = static_cast<PipeWiringTest&>(t).Input(nullptr);
                                 uint8_t byte = 0;
                                 return input->Read(&byte, 1);
                               },
                               "Protocol not defined."},
                    WiringCase{"OutputWithoutProtocol",
                               [](HandlePipeTest& t) {
                                 auto output = static_cast<PipeWiringTest&>(t).Output(nullptr);
                                 const uint8_t byte = 0;
                                 return output->Write(&byte, 1);
                               },
                               "Protocol not defined."},
                    WiringCase{"UnboundInputDefault",
                               ReadThroughUnbound<ByteDataInputDefaultProtocol>,
                               "Implementation IByteDataInputEx not defined"},
                    WiringCase{"UnboundInputRaw", ReadThroughUnbound<ByteDataInputRawProtocol>,
                               "Implementation IByteDataInputEx not defined"},
                    WiringCase{"UnboundOutputDefault",
                               WriteThroughUnbound<ByteDataOutputDefaultProtocol>,
                               "Implementation IByteDataOutputEx not defined"},
                    WiringCase{"UnboundOutputRaw", WriteThroughUnbound<ByteDataOutputRawProtocol>,
                               "Implementation IByteDataOutputEx not defined"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandlePipeTest, EmptyTransfersSucceedWithoutASystemCall) {
  auto input = Input(std::make_unique<ByteDataInputDefaultProtocol>());
  auto output = Output(std::make_unique<ByteDataOutputDefaultProtocol>());
  // Starting from 7 shows that the call itself stores the 0. Null buffers are accepted here
  // because the size is 0.
  uint64_t done = 7;
  EXPECT_TRUE(input->ReadRaw(nullptr, 0, &done));
  EXPECT_EQ(done, 0u);
  done = 7;
  EXPECT_TRUE(output->WriteRaw(nullptr, 0, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(input->Read(nullptr, 0), 0u);
  EXPECT_FALSE(log_.contains("Trying to"));
}

// A reader waiting for the rest of a request from a peer that keeps its end open and says nothing
// more is let go by Cancel from another thread, and the pipe stays cancelled.
TEST_F(HandlePipeTest, CancelEndsAReadThatWaitsForASilentPeerAndEveryLaterOne) {
  auto input = Input(std::make_unique<ByteDataInputRawProtocol>());
  // Three of the eight bytes wanted are sent, so the read makes some progress and then has to
  // wait, as the writing end stays open.
  ASSERT_TRUE(WriteAll(writeEnd_.get(), "abc"));
  std::string got(8, '\0');
  auto reading = std::async(std::launch::async, [&] { return input->Read(Bytes(got), 8); });
  // Once the three bytes are in, the reader waits for the other five.
  ASSERT_TRUE(log_.waitForLine("^I 3 bytes have been read$"));
  input->Cancel();
  if (reading.wait_for(Orvane::Test::kEventuallyDeadline) != std::future_status::ready) {
    ADD_FAILURE() << "Cancel left the read waiting";
    writeEnd_.reset();  // ends the read, so that the test does not hang
  }
  // The raw protocol counts what arrived, so the cancelled read still returns 3 of the 8 bytes.
  EXPECT_EQ(reading.get(), 3u);
  EXPECT_EQ(got.substr(0, 3), "abc");
  EXPECT_TRUE(log_.contains("The read has been cancelled"));

  // With five bytes ready in the pipe, a refusal can only come from the earlier Cancel and not
  // from a lack of data.
  ASSERT_TRUE(WriteAll(writeEnd_.get(), "later"));
  uint64_t done = 7;
  EXPECT_FALSE(input->ReadRaw(Bytes(got), 5, &done));
  EXPECT_EQ(done, 0u) << "bytes that are there are not taken once cancelled";
}

// A child started while the pipe is open must not inherit it: a reader would otherwise wait for
// the child's copy of the writing end to close.
TEST_F(PipeTest, ChildProcessesDoNotInheritThePipe) {
  const std::string fifo = MakeFifo(folder_.path(), "fifo");
  auto peer = OpenPeer(fifo, O_RDONLY);
  auto output = DataOutputPipe::Create(fifo, false);
  Descriptor reader(peer.get());

  // This second pipe becomes the child's standard input and keeps cat running until the test
  // closes the writing end. O_CLOEXEC keeps that end out of the child, which would otherwise hold
  // its own input open. The copy made by dup2 does not carry the flag, so standard input survives
  // the exec.
  int childInput[2];
  ASSERT_EQ(::pipe2(childInput, O_CLOEXEC), 0);
  Descriptor childInputWrite(childInput[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childInput[0], STDIN_FILENO);
  pid_t child = 0;
  char catProgram[] = "/bin/cat";
  char* argv[] = {catProgram, nullptr};
  ASSERT_EQ(::posix_spawn(&child, catProgram, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(childInput[0]);

  output.reset();
  // poll reports POLLHUP without being asked for it, once no writer is left. If the child held a
  // copy of the writing end, poll would return 0 after its 30 seconds.
  pollfd wait{reader.get(), POLLIN, 0};
  EXPECT_EQ(::poll(&wait, 1, 30000), 1);
  EXPECT_NE(wait.revents & POLLHUP, 0) << "the reader saw no end while the child runs";

  // cat ends when its input does, so this has to come before waitpid, which would otherwise wait
  // forever.
  childInputWrite.reset();
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
}

// Starts body in a forked child, which exits with body's result.
pid_t StartChild(const std::function<int()>& body) {
  // _exit leaves without running the exit handlers or flushing the stdio buffers that the child
  // copied from the test process. A failed fork returns -1, which ExitCode turns into its own -1.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  return child;
}

// The child's exit code; -1 when it did not exit normally.
int ExitCode(pid_t child) {
  int status = 0;
  // The negative test has to come first: waitpid(-1) would wait for any child of the process
  // instead of reporting the failed fork.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int InChild(const std::function<int()>& body) { return ExitCode(StartChild(body)); }

// The descriptors are closed in a child so that the test process keeps its own. The child exits
// with 0 when Create returned null and with 1 when it gave a stream.
TEST(StandardStreamTest, AClosedStandardDescriptorGivesNoStream) {
  EXPECT_EQ(InChild([] {
              ::close(STDIN_FILENO);
              unsigned long maxSize = 0;
              return DataStdInput::Create(maxSize) == nullptr ? 0 : 1;
            }),
            0);
  EXPECT_EQ(InChild([] {
              ::close(STDOUT_FILENO);
              unsigned long maxSize = 0;
              return DataStdOutput::Create(maxSize) == nullptr ? 0 : 1;
            }),
            0);
}

TEST(StandardStreamTest, MovesBytesThroughTheStandardDescriptorsAndLeavesThemOpen) {
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = StartChild([&] {
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    // The child exits with a different number for each step that fails, from 2 for creating the
    // streams to 5 for a closed descriptor, so the code compared in the parent tells where it
    // stopped. The inner block destroys both streams before fcntl looks at the descriptors.
    unsigned long inSize = 0, outSize = 0;
    {
      auto in = DataStdInput::Create(inSize);
      auto out = DataStdOutput::Create(outSize);
      if (!in || !out || inSize != 1024 || outSize != 1024) return 2;
      std::string word(4, '\0');
      if (in->Read(Bytes(word), 4) != 4) return 3;
      word += "-back";
      if (out->Write(Bytes(word), word.size()) != word.size()) return 4;
    }
    return ::fcntl(STDIN_FILENO, F_GETFD) != -1 && ::fcntl(STDOUT_FILENO, F_GETFD) != -1 ? 0 : 5;
  });
  ::close(toChild[0]);
  ::close(fromChild[1]);
  Descriptor toChildWrite(toChild[1]);
  Descriptor fromChildRead(fromChild[0]);
  EXPECT_TRUE(WriteAll(toChildWrite.get(), "ping"));
  // End of file needs every copy of the writing end closed. The parent has closed its copy above,
  // and the child's go when it exits, so this returns only after the child is done. The answer is
  // the 4 bytes sent plus "-back".
  EXPECT_EQ(ReadToEnd(fromChildRead.get()), "ping-back");
  EXPECT_EQ(ExitCode(child), 0);
}

// A listening local socket in the test's folder; accepts one peer on its own thread.
class SocketPeer {
 public:
  // The address starts zeroed and at most its size minus one is copied, so the path stays
  // terminated. A failed bind or listen is kept in bound_, which callers check before they
  // connect.
  explicit SocketPeer(const std::string& path) : path_(path) {
    listening_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bound_ =
        ::bind(listening_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(listening_.get(), 1) == 0;
  }
  bool bound() const { return bound_; }

  // Accepts, answers the first 4 bytes with them reversed, then reads to the end.
  std::future<std::string> Serve() {
    // The thread uses this object, so the SocketPeer must outlive the future. A short read gives
    // "short" and a failed answer an empty string; neither equals the expected "ping". On success
    // the first word comes back with whatever followed, so a plain "ping" also shows that nothing
    // more was sent.
    return std::async(std::launch::async, [this] {
      Descriptor peer(::accept(listening_.get(), nullptr, nullptr));
      std::string word(4, '\0');
      if (::read(peer.get(), word.data(), 4) != 4) return std::string("short");
      if (!WriteAll(peer.get(), std::string(word.rbegin(), word.rend()))) return std::string();
      return word + ReadToEnd(peer.get());
    });
  }

 private:
  std::string path_;
  Descriptor listening_;
  bool bound_ = false;
};

// The inner block ends the duplex before served.get(), because the peer reads until its connection
// closes. Both directions share one socket, and closing the same descriptor twice would fail,
// which is why the log is searched for a failed close.
TEST_F(PipeTest, DuplexTalksBothWaysAndClosesItsSocketOnce) {
  const std::string path = (folder_.path() / "socket").string();
  SocketPeer peer(path);
  ASSERT_TRUE(peer.bound());
  auto served = peer.Serve();
  {
    unsigned long maxSize = 0;
    auto duplex = DataInputOutputPipe::Create(path, false, maxSize);
    EXPECT_EQ(maxSize, 1024u);
    std::string word = "ping";
    EXPECT_EQ(duplex->Write(Bytes(word), 4), 4u);
    std::string answer(4, '\0');
    EXPECT_EQ(duplex->Read(Bytes(answer), 4), 4u);
    EXPECT_EQ(answer, "gnip");
  }
  EXPECT_EQ(served.get(), "ping") << "the peer saw the end once the duplex was gone";
  EXPECT_FALSE(log_.contains("Failed to close"));
}

struct ConnectFailureCase {
  const char* name;
  friend void PrintTo(const ConnectFailureCase& c, std::ostream* os) { *os << c.name; }
  // Prepares the situation under the given folder and returns the name to connect to; error is the
  // errno value that connecting to it must produce.
  std::function<std::string(const std::filesystem::path&)> make;
  int error;
};

class DuplexConnectFailureTest : public PipeTest,
                                 public testing::WithParamInterface<ConnectFailureCase> {};

TEST_P(DuplexConnectFailureTest, ThrowsTheSystemError) {
  const std::string name = GetParam().make(folder_.path());
  unsigned long maxSize = 0;
  try {
    DataInputOutputPipe::Create(name, false, maxSize);
    FAIL() << "no exception";
  } catch (const IOException& e) {
    EXPECT_EQ(GetErrorInfoText<TagDescription>(e), DataInputOutputPipe::kConnectFailed);
    ASSERT_NE(boost::get_error_info<TagSystemErrorCode>(e), nullptr);
    EXPECT_EQ(*boost::get_error_info<TagSystemErrorCode>(e), GetParam().error);
    EXPECT_EQ(GetErrorInfoText<TagDetails>(e), std::strerror(GetParam().error));
    EXPECT_STREQ(*boost::get_error_info<boost::throw_function>(e), "DataInputOutputPipe");
  }
  EXPECT_TRUE(log_.contains("Failed to connect the duplex pipe " + name));
}

INSTANTIATE_TEST_SUITE_P(
    Names, DuplexConnectFailureTest,
    testing::Values(ConnectFailureCase{"Missing",
                                       [](const std::filesystem::path& folder) {
                                         return (folder / "missing").string();
                                       },
                                       ENOENT},
                    ConnectFailureCase{"NotASocket",
                                       [](const std::filesystem::path& folder) {
                                         const auto file = folder / "file";
                                         // The temporary Descriptor closes at once and leaves an
                                         // empty regular file behind. Connecting to a path that
                                         // exists but is no listening socket is refused, unlike
                                         // the missing name above.
                                         Descriptor(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
                                         return file.string();
                                       },
                                       ECONNREFUSED},
                    ConnectFailureCase{"TooLong",
                                       [](const std::filesystem::path& folder) {
                                         // A file name of 200 characters is legal on common file
                                         // systems but does not fit in sun_path, which holds 108
                                         // bytes on Linux.
                                         return (folder / std::string(200, 'n')).string();
                                       },
                                       ENAMETOOLONG}),
    [](const auto& info) { return std::string(info.param.name); });

// The peer of a duplex must run as this user: another user's process could stand in for it.
TEST_F(PipeTest, DuplexRefusesAPeerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a peer as another user";
  // The other user needs execute permission on the scratch folder to pass through it, and write
  // permission on the inner one to create its socket there.
  std::filesystem::permissions(folder_.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const std::filesystem::path shared = folder_.path() / "shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  const std::string path = (shared / "socket").string();

  // The child writes to the first pipe once it has tried to bind, so the parent does not connect
  // too early. The second holds the child, and with it the listening socket, until the parent has
  // finished.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    // The group has to change first: once the user id is given up, the process no longer has the
    // right to change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    SocketPeer peer(path);
    const char mark = peer.bound() ? 'y' : 'n';
    if (::write(ready[1], &mark, 1) != 1) ::_exit(2);
    char ignored;
    (void)!::read(release[0], &ignored, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  // Held in a Descriptor so that an assertion leaving the test early still closes it. The child's
  // read then sees the end, and the child exits.
  Descriptor releaseChild(release[1]);
  char mark = 'n';
  ASSERT_EQ(::read(ready[0], &mark, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(mark, 'y');

  unsigned long maxSize = 0;
  try {
    DataInputOutputPipe::Create(path, false, maxSize);
    ADD_FAILURE() << "connected to another user's peer";
  } catch (const IOException& e) {
    // EPERM sets the refusal of the peer apart from a failed connect, which would give another
    // code, such as ENOENT for a missing socket.
    EXPECT_EQ(*boost::get_error_info<TagSystemErrorCode>(e), EPERM);
  }
  releaseChild.reset();
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
}

// Empty on purpose: a caught signal makes a blocked call return with EINTR, whereas an ignored one
// would not disturb it and the default action of SIGUSR1 would end the process.
void IgnoreSignal(int) {}

// SIGUSR1 interrupts a blocked system call (no SA_RESTART) while the object lives.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    ::sigaction(SIGUSR1, &action, &previous_);
  }
  ~InterruptingSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }

  // Signals the thread until a line matching pattern is logged; false when none comes.
  static bool UntilLogged(pthread_t thread, LogCapture& log, const std::string& pattern) {
    // One signal could arrive before the thread has blocked and be lost, so it is sent again about
    // every 20 ms until the line appears. The thread must still be running, which holds for the
    // callers because they supply what it waits for only afterwards.
    return Orvane::Test::Eventually([&] {
      ::pthread_kill(thread, SIGUSR1);
      return log.waitForLine(pattern, std::chrono::milliseconds(20)).has_value();
    });
  }

 private:
  struct sigaction previous_ {};
};

// An open that a signal interrupts is made again, until the peer arrives.
TEST_F(PipeTest, InterruptedOpenIsRetried) {
  // The handler has to be installed before the first signal is sent. Declared first, it is also
  // removed last, after the future below has waited for its thread.
  InterruptingSignal signal;
  const std::string fifo = MakeFifo(folder_.path(), "fifo");
  std::promise<pthread_t> opener;
  auto opened = std::async(std::launch::async, [&] {
    opener.set_value(::pthread_self());
    auto input = DataInputPipe::Create(fifo, false);
    std::string word(4, '\0');
    return input->Read(Bytes(word), 4) == 4 ? word : std::string();
  });
  const pthread_t thread = opener.get_future().get();
  EXPECT_TRUE(InterruptingSignal::UntilLogged(
      thread, log_, "^W The open syscall has been interrupted by a signal$"));

  // Until this open the FIFO has no writer, so the other thread stays inside open and the signals
  // reach it there.
  Descriptor writer(::open(fifo.c_str(), O_WRONLY));
  ASSERT_TRUE(WriteAll(writer.get(), "word"));
  EXPECT_EQ(opened.get(), "word");
}

// A read that a signal interrupts while it waits for data goes on waiting, logged as such.
TEST_F(HandlePipeTest, InterruptedReadGoesOnWaiting) {
  InterruptingSignal signal;
  auto input = Input(std::make_unique<ByteDataInputDefaultProtocol>());
  std::promise<pthread_t> reader;
  auto reading = std::async(std::launch::async, [&] {
    reader.set_value(::pthread_self());
    std::string word(4, '\0');
    return input->Read(Bytes(word), 4) == 4 ? word : std::string();
  });
  EXPECT_TRUE(InterruptingSignal::UntilLogged(
      reader.get_future().get(), log_,
      "^I The read syscall has been interrupted. Trying to read again...$"));
  // Nothing is written before the interruption is logged, so the read cannot finish early. The
  // same call then has to deliver the whole word.
  ASSERT_TRUE(WriteAll(writeEnd_.get(), "word"));
  EXPECT_EQ(reading.get(), "word");
}

TEST(TempNamesTest, NamesArePrivateFreshAndStartWithAUuid) {
  const std::string first = GeneratePipeName();
  const std::string second = GenerateTempFileName();
  EXPECT_NE(first, second);
  // This is the layout of a version 4 UUID in lower case, with 4 as the version digit and 8, 9, a
  // or b as the variant, followed directly by six letters or digits.
  const std::regex uuidStart(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"
      "[A-Za-z0-9]{6}$");
  for (const std::filesystem::path name : {first, second}) {
    EXPECT_TRUE(std::regex_match(name.filename().string(), uuidStart)) << name;
    // symlink_status does not follow links, so even a dangling link under that name would count as
    // existing. lstat below likewise looks at the folder entry itself, and so rejects a link to a
    // folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name)));
    struct stat folder {};
    ASSERT_EQ(::lstat(name.parent_path().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(name.parent_path().parent_path(),
              std::filesystem::temp_directory_path().lexically_normal().parent_path() /
                  std::filesystem::temp_directory_path().lexically_normal().filename())
        << "in the temporary folder";
  }
  // The two generators produce different names but place them in the same folder.
  EXPECT_EQ(std::filesystem::path(first).parent_path(),
            std::filesystem::path(second).parent_path());
}

}  // namespace
}  // namespace Orvane::Core
