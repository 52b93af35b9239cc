#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "App/AssetFetchManager/AssetFetchManager.h"
#include "App/AssetFetchManager/Downloader/ResourceDownloaderHttp.h"
#include "App/AssetFetchManager/Impl/ConnectionMetrics.h"
#include "App/AssetFetchManager/Impl/ResourceDownloaderFileMock.h"
#include "App/AssetFetchManager/Impl/Stubs.h"
#include "platform/networking/HttpClient.h"
#include "platform/networking/NativeProxyProvider.h"
#include "tests/App/AssetFetchManager/DownloadFixture.h"
#include "tests/App/AssetFetchManager/Fakes.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackConnectProxy.h"
#include "tests/support/TestCertificates.h"

namespace Orvane::App::Test {
namespace {

using Orvane::Test::Reply;

struct JoinCase {
  const char* base;
  const char* relative;
  const char* url;
};

TEST(ResourceDownloaderHttpUrl, JoinsBaseAndRelativePathWithOneSlash) {
  const std::vector<JoinCase> cases{
      {"https://h/base", "/file", "https://h/base/file"},
      {"https://h/base/", "file", "https://h/base/file"},
      {"https://h/base/", "/file", "https://h/base/file"},
      {"", "/https://h/file", "https://h/file"},
      {"", "https://h/file", "https://h/file"},
  };
  for (const auto& c : cases) {
    ResourceDescriptor d;
    d.serverBaseUrl = c.base;
    d.serverRelativePath = c.relative;
    EXPECT_EQ(ResourceDownloaderHttp::url(d), c.url) << c.base << " + " << c.relative;
  }
}

TEST(ConnectionMetrics, HostPathAndQueryAreDecodedWithPlusKept) {
  const auto params = appendConnectionMetricsParams(
      {{"EFFECTIVE_URL", "https://h%61st.example/a%2Fb/c?x=a+b%20c"}, {"TOTAL_TIME_US", "7"}});
  EXPECT_EQ(params.at("SOURCE"), "hast.example");
  EXPECT_EQ(params.at("URI"), "/a/b/c");
  EXPECT_EQ(params.at("ARGS"), "x=a+b c");
  EXPECT_EQ(params.at("TOTAL_TIME_US"), "7");
}

TEST(ConnectionMetrics, AnUnreadableUrlIsLoggedAndTheDetailsStillGo) {
  Orvane::Test::LogCapture log;
  const auto params = appendConnectionMetricsParams({{"EFFECTIVE_URL", "http://[broken"}});
  EXPECT_EQ(params.count("SOURCE"), 0u);
  EXPECT_EQ(params.at("EFFECTIVE_URL"), "http://[broken");
  EXPECT_FALSE(log.linesContaining("Error on getConnectionMetricsParams: ").empty());
}

decltype(IResourceDownloader::Task::checkHeaders) headerCheckAnswering(
    IHeadersValidator::Action action) {
  return [action](const ResourceDescriptor*, const IHeadersValidator::HeaderBlocks&) {
    return action;
  };
}

// Passes every request on to the real client and keeps the options each was made with.
class OptionsRecordingClient : public Networking::IHttpClient {
 public:
  Networking::Response get(const Networking::Request& request,
                           const Networking::Options& options) override {
    keep(options);
    return real_->get(request, options);
  }
  Networking::Response head(const Networking::Request& request,
                            const Networking::Options& options) override {
    keep(options);
    return real_->head(request, options);
  }
  Networking::Response post(const Networking::Request& request, const std::string& body,
                            const Networking::Options& options) override {
    keep(options);
    return real_->post(request, body, options);
  }
  std::vector<Networking::Options> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void keep(const Networking::Options& options) {
    std::lock_guard lock(mutex_);
    seen_.push_back(options);
  }

  const std::unique_ptr<Networking::IHttpClient> real_ = Networking::createHttpClient();
  mutable std::mutex mutex_;
  std::vector<Networking::Options> seen_;
};

class AlwaysOffline : public INetworkStateChecker {
 public:
  int getState() const override { return Offline; }
};

class ResourceDownloaderHttpTest : public ::testing::Test {
 protected:
  std::unique_ptr<ResourceDownloaderHttp> makeDownloader(
      std::shared_ptr<INetworkStateChecker> checker = std::make_shared<NetworkStateCheckerStub>(),
      const std::map<std::string, std::string>& extraHeaders = {},
      ResourceDownloaderHttp::TransferLimits limits = {}) {
    return std::make_unique<ResourceDownloaderHttp>(
        Networking::createHttpClient(), std::make_shared<Networking::NativeProxyProvider>(),
        std::move(checker), tracker, extraHeaders, ResourceDownloaderHttp::SslSettings{},
        Networking::HttpVersion::Default, limits);
  }

  // Runs `task` on another thread; its result, or nothing when it has not ended by the deadline
  // (the downloader is then aborted, so that the test fails instead of hanging).
  static std::optional<IResourceDownloader::ResultTask> execWithDeadline(
      ResourceDownloaderHttp& downloader, const IResourceDownloader::Task& task) {
    auto result = std::async(std::launch::async, [&] { return downloader.exec(task); });
    if (result.wait_for(Orvane::Test::kEventuallyDeadline) == std::future_status::ready) {
      return result.get();
    }
    downloader.abort();
    return std::nullopt;
  }

  ResourceDescriptor descriptorFor(const std::string& path) {
    ResourceDescriptor d;
    d.serverRelativePath = server.url(path);
    d.moveDestination = folder.path() / "file.bin";
    d.tempFile = folder.path() / "file.bin.tmp";
    return d;
  }

  std::size_t entriesInFolder() const {
    return static_cast<std::size_t>(std::distance(
        std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()));
  }

  TempFolder folder;
  Orvane::Test::LoopbackHttpServer server;
  boost::intrusive_ptr<RecordingTracker> tracker{new RecordingTracker()};
};

// What an error handler was told.
struct HeardError {
  IErrorHandler::DownloaderErrorCode code;
  int status;
  std::string message;
};

struct FailedRequestCase {
  const char* name;
  bool refused;  // else the server answers 404
  bool headerCheck;
  bool handlerCancels;
  int result;
  // The log line: "request=" or "head request=", the URL, then this.
  const char* what;
  char severity;
  IErrorHandler::DownloaderErrorCode heardCode;
};

void PrintTo(const FailedRequestCase& c, std::ostream* os) { *os << c.name; }

class FailedRequestTest : public ResourceDownloaderHttpTest,
                          public ::testing::WithParamInterface<FailedRequestCase> {};

// A failed request, the header-only one or the download, is told to the error handler, which may
// make it a cancellation; neither leaves a file, and only the download's own failure is reported
// as the network error.
TEST_P(FailedRequestTest, TheErrorHandlerHearsItAndMayCancel) {
  const FailedRequestCase& c = GetParam();
  server.setReply("/missing", Reply::text(404, "no"));
  ResourceDescriptor d = descriptorFor("/missing");
  if (c.refused) {
    d.serverRelativePath =
        "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) + "/file";
  }
  std::vector<HeardError> heard;
  IResourceDownloader::Task task;
  task.descriptor = &d;
  task.onError = [&](const ResourceDescriptor*, IErrorHandler::DownloaderErrorCode code, int status,
                     const std::string& message) {
    heard.push_back({code, status, message});
    return c.handlerCancels;
  };
  if (c.headerCheck) {
    task.checkHeaders = headerCheckAnswering(IHeadersValidator::Action::Download);
  }
  Orvane::Test::LogCapture log;

  const auto result = makeDownloader()->exec(task);
  EXPECT_EQ(result.result, c.result);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].code, c.heardCode);
  EXPECT_EQ(heard[0].status, c.refused ? 0 : 404);
  EXPECT_FALSE(heard[0].message.empty());
  if (c.headerCheck) {
    EXPECT_EQ(result.networkError.code, Networking::ErrorCode::NOT_INITIALIZED);
  } else {
    EXPECT_NE(result.networkError.code, Networking::ErrorCode::NOT_INITIALIZED);
  }
  const std::string line = std::string(c.headerCheck ? "head request=" : "request=") +
                           ResourceDownloaderHttp::url(d) + c.what;
  const auto lines = log.linesContaining(line);
  ASSERT_EQ(lines.size(), 1u) << line;
  EXPECT_EQ(lines[0].front(), c.severity);
  EXPECT_EQ(server.requestCount("/missing"), c.refused ? 0u : 1u);
  EXPECT_EQ(entriesInFolder(), 0u);
}

const auto kConnectionFailure =
    static_cast<IErrorHandler::DownloaderErrorCode>(Networking::ErrorCode::CONNECTION_FAILURE);

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRequestTest,
    ::testing::Values(FailedRequestCase{"RefusedDownloadCancelled", true, false, true,
                                        IResourceDownloader::Cancelled, " was cancelled.", 'I',
                                        kConnectionFailure},
                      FailedRequestCase{"ErrorStatusCancelled", false, false, true,
                                        IResourceDownloader::Cancelled, " was cancelled.", 'I',
                                        IErrorHandler::Other},
                      FailedRequestCase{"RefusedHeaderRequest", true, true, false,
                                        IResourceDownloader::GeneralFailure,
                                        " failed with error=", 'W', kConnectionFailure},
                      FailedRequestCase{"RefusedHeaderRequestCancelled", true, true, true,
                                        IResourceDownloader::Cancelled, " was cancelled.", 'I',
                                        kConnectionFailure}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceDownloaderHttpTest, AHeaderCheckAnsweringCancelDownloadsNothing) {
  server.setReply("/file", Reply::text(200, "body"));
  const ResourceDescriptor d = descriptorFor("/file");
  IResourceDownloader::Task task;
  task.descriptor = &d;
  task.checkHeaders = headerCheckAnswering(IHeadersValidator::Action::Cancel);

  const auto result = makeDownloader()->exec(task);
  EXPECT_EQ(result.result, IResourceDownloader::Cancelled);
  EXPECT_EQ(result.networkError.code, Networking::ErrorCode::NOT_INITIALIZED);
  const auto requests = server.requestsTo("/file");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(entriesInFolder(), 0u);
  EXPECT_TRUE(tracker->events().empty());
}

// The extra headers go with both requests of a download, never with the Last-Modified request.
TEST_F(ResourceDownloaderHttpTest, ExtraHeadersGoWithDownloadsOnly) {
  server.setReply("/file", Reply::text(200, "body"));
  const ResourceDescriptor d = descriptorFor("/file");
  const auto downloader = makeDownloader(std::make_shared<NetworkStateCheckerStub>(),
                                         {{"X-Extra", "yes"}, {"x-extra", "second"}});
  IResourceDownloader::Task task;
  task.descriptor = &d;
  task.checkHeaders = headerCheckAnswering(IHeadersValidator::Action::Download);
  ASSERT_EQ(downloader->exec(task).result, IResourceDownloader::Success);
  downloader->requestLastModified(&d);

  const auto requests = server.requestsTo("/file");
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].method, i == 0 ? "HEAD" : "GET");
    EXPECT_EQ(requests[i].headerCount("X-Extra"), 1u) << requests[i].method;
    EXPECT_EQ(requests[i].header("X-Extra"), "yes") << requests[i].method;
  }
  EXPECT_EQ(requests[2].method, "HEAD");
  EXPECT_EQ(requests[2].headerCount("X-Extra"), 0u);
  EXPECT_EQ(tracker->events().size(), 2u);  // the download and the Last-Modified request
}

TEST_F(ResourceDownloaderHttpTest, AStaleTemporaryFileIsRemovedAndNoneIsLeft) {
  server.setReply("/file", Reply::text(200, "fresh"));
  const ResourceDescriptor d = descriptorFor("/file");
  writeFile(d.tempFile, "stale from an earlier run");

  const auto result = makeDownloader()->exec({&d, {}, {}, {}, {}});
  EXPECT_EQ(result.result, IResourceDownloader::Success);
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), "fresh");
  EXPECT_EQ(entriesInFolder(), 1u);
}

// Offline is a lost connection (retried from the larger budget), and nothing is put in place.
TEST_F(ResourceDownloaderHttpTest, AnOfflineMachineEndsTheTransferAsALostConnectionWithoutAFile) {
  server.setReply("/file", Reply::text(200, "body"));
  const ResourceDescriptor d = descriptorFor("/file");

  const auto result = makeDownloader(std::make_shared<AlwaysOffline>())->exec({&d, {}, {}, {}, {}});
  EXPECT_EQ(result.result, IResourceDownloader::ConnectionLost);
  EXPECT_EQ(entriesInFolder(), 0u);
}

// The low-speed rule ends stalls; a transfer that trickles just above it ends at the total limit,
// as a lost connection, without a file.
TEST_F(ResourceDownloaderHttpTest, ATransferTricklingAboveTheLowSpeedRuleEndsAtTheTimeLimit) {
  server.setReply("/trickle", Reply::endless(0, 4096, std::chrono::milliseconds(50)));
  const ResourceDescriptor d = descriptorFor("/trickle");
  ResourceDownloaderHttp::TransferLimits limits;
  limits.totalTime = std::chrono::milliseconds(300);
  const auto downloader = makeDownloader(std::make_shared<NetworkStateCheckerStub>(), {}, limits);

  const auto result = execWithDeadline(*downloader, {&d, {}, {}, {}, {}});
  ASSERT_TRUE(result) << "the transfer did not end";
  EXPECT_EQ(result->result, IResourceDownloader::ConnectionLost);
  EXPECT_EQ(result->networkError.code, Networking::ErrorCode::OPERATION_TIMEDOUT)
      << result->networkError.message;
  EXPECT_EQ(entriesInFolder(), 0u);
}

// The program's download manager keeps the default transfer limits: each request of a real
// download may take an hour in all, and a stall under 1 KiB/s ends after 20 s.
TEST_F(ResourceDownloaderHttpTest, ARealDownloadPassesTheProductionTimeLimits) {
  server.setReply("/file", Reply::text(200, "body"));
  const ResourceDescriptor d = descriptorFor("/file");
  const auto client = std::make_shared<OptionsRecordingClient>();
  ResourceDownloaderHttp downloader(client, std::make_shared<Networking::NativeProxyProvider>(),
                                    std::make_shared<NetworkStateCheckerStub>(), tracker, {},
                                    ResourceDownloaderHttp::SslSettings{},
                                    Networking::HttpVersion::Default,
                                    AssetFetchManager::Params{}.transferLimits);
  IResourceDownloader::Task task;
  task.descriptor = &d;
  task.checkHeaders = headerCheckAnswering(IHeadersValidator::Action::Download);

  ASSERT_EQ(downloader.exec(task).result, IResourceDownloader::Success);
  downloader.requestLastModified(&d);
  const auto seen = client->seen();
  ASSERT_EQ(seen.size(), 3u);  // the header request, the download, the Last-Modified request
  for (const auto& options : seen) {
    EXPECT_EQ(options.timeoutMicroseconds, 3600000000u);
    EXPECT_EQ(options.lowSpeedLimitBytesPerSecond, 1024u);
    EXPECT_EQ(options.lowSpeedTimeMilliseconds, 20000u);
  }
}

// A reply that announces a body past the bound is stopped on its header, long before the bound's
// worth of bytes has come, with the outcome of any body past the bound.
TEST_F(ResourceDownloaderHttpTest, ABodyAnnouncedPastTheBoundIsStoppedOnTheHeader) {
  constexpr std::uint64_t kBound = 4 * 1024 * 1024;
  constexpr std::size_t kPiece = 16 * 1024;
  server.setReply("/big", Reply::endless(50 * 1024 * 1024, kPiece, std::chrono::milliseconds(20)));
  ResourceDescriptor d = descriptorFor("/big");
  d.maxBytes = kBound;
  Orvane::Test::LogCapture log;

  const auto result = execWithDeadline(*makeDownloader(), {&d, {}, {}, {}, {}});
  ASSERT_TRUE(result) << "the transfer did not end";
  EXPECT_EQ(result->result, IResourceDownloader::Cancelled);
  EXPECT_EQ(result->networkError.code, Networking::ErrorCode::NETWORK_RECEIVE_ERROR);
  EXPECT_LT(server.bytesSentInPieces(), 16 * kPiece);
  EXPECT_EQ(server.requestCount("/big"), 1u);
  EXPECT_EQ(entriesInFolder(), 0u);
  const auto lines = log.linesContaining("request=" + ResourceDownloaderHttp::url(d) +
                                         " stopped: the body passes " + std::to_string(kBound) +
                                         " bytes; nothing kept");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].front(), 'W');
}

// Download URLs come from a downloaded configuration: whether they parse or not, a log line shows
// neither their user-info nor a line break they hold.
TEST_F(ResourceDownloaderHttpTest, LoggedUrlsHideUserInfoAndCannotBreakTheLine) {
  const std::string plain = server.url("/file");
  const std::string withUserInfo = "http://user:secret@" + plain.substr(std::strlen("http://"));
  const std::vector<std::string> urls{withUserInfo + " not parsable", plain + "\nE forged line"};
  for (const std::string& url : urls) {
    Orvane::Test::LogCapture log;
    ResourceDescriptor d = descriptorFor("/file");
    d.serverRelativePath = url;
    EXPECT_EQ(makeDownloader()->exec({&d, {}, {}, {}, {}}).result,
              IResourceDownloader::GeneralFailure);
    EXPECT_TRUE(log.contains("HTTP download=")) << url;
    for (const std::string& line : log.lines()) {
      EXPECT_EQ(line.find("secret"), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
}

// Behind a proxy that wants credentials, a download goes through it with those of the proxy
// variable, and no log line of the download shows them.
TEST_F(ResourceDownloaderHttpTest, DownloadsThroughTheProxyOfTheEnvironmentWithItsCredentials) {
  const auto& certificates = Orvane::Test::TestCertificates::shared();
  Orvane::Test::LoopbackHttpServer secure(certificates.serverCertFile(),
                                          certificates.serverKeyFile());
  secure.setReply("/file", Reply::text(200, "proxied body"));
  Orvane::Test::LoopbackConnectProxy proxy(
      secure.port(), Orvane::Test::LoopbackConnectProxy::Credentials{"user", "s3cret"});
  const std::string variable = "http://user:s3cret@127.0.0.1:" + std::to_string(proxy.port());
  auto provider = std::make_shared<Networking::NativeProxyProvider>(
      [variable](const std::string& name) -> std::optional<std::string> {
        return name == "https_proxy" ? std::optional(variable) : std::nullopt;
      });
  Networking::ClientSettings settings;
  settings.caBundlePath = certificates.caCertFile().string();
  ResourceDownloaderHttp downloader(
      Networking::createHttpClient(Networking::HttpClientType::Curl, settings), provider,
      std::make_shared<NetworkStateCheckerStub>(), tracker, {},
      ResourceDownloaderHttp::SslSettings{}, Networking::HttpVersion::Default);
  ResourceDescriptor d = descriptorFor("/file");
  d.serverRelativePath = std::string("https://") +
                         Orvane::Test::TestCertificates::kOutsideServerName + ":" +
                         std::to_string(secure.port()) + "/file";
  Orvane::Test::LogCapture log;

  const auto result = downloader.exec({&d, {}, {}, {}, {}});
  EXPECT_EQ(result.result, IResourceDownloader::Success) << result.networkError.message;
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), "proxied body");
  const auto connects = proxy.connects();
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_TRUE(connects[0].admitted);
  EXPECT_TRUE(log.contains("HTTP download="));
  EXPECT_TRUE(log.linesContaining("s3cret").empty());
}

// The file-size limit makes the file system take less than it is given, as a full disk does. Run
// in a fresh process (the limit and the signal disposition must not touch the test runner).
TEST_F(ResourceDownloaderHttpTest, AShortWriteFailsTheDownloadAndLeavesNoFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  server.setReply("/big", Reply::text(200, patternedBody(1024 * 1024)));
  const ResourceDescriptor d = descriptorFor("/big");
  const auto downloadUnderLimit = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    IResourceDownloader::Task task;
    task.descriptor = &d;
    const auto result = makeDownloader()->exec(task);
    const bool clean = entriesInFolder() == 0;
    std::exit(result.result == IResourceDownloader::LocalWriteFailed && clean ? 0 : 1);
  };
  EXPECT_EXIT(downloadUnderLimit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ResourceDownloaderHttpTest, TheFileMockCopiesInChunksAndStopsWhenCancelled) {
  std::filesystem::create_directory(folder.path() / "root");
  const std::string content = patternedBody(300 * 1024);
  writeFile(folder.path() / "root" / "source.bin", content);
  ResourceDescriptor d = descriptorFor("/unused");
  d.serverRelativePath = "source.bin";
  ResourceDownloaderFileMock mock(folder.path() / "root", 0);
  std::vector<std::uint64_t> offsets;
  IResourceDownloader::Task task;
  task.descriptor = &d;
  task.progress = [&offsets](std::uint64_t offset, std::uint64_t) { offsets.push_back(offset); };

  EXPECT_EQ(mock.exec(task).result, IResourceDownloader::Success);
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), content);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 131072, 262144}));

  std::filesystem::remove(d.moveDestination);
  task.isCancelled = [] { return true; };
  EXPECT_EQ(mock.exec(task).result, IResourceDownloader::Cancelled);
  EXPECT_EQ(entriesInFolder(), 1u);  // the source folder only
}

struct PaceCase {
  std::size_t bytes;
  int speedKiBPerSecond;
};

// The copy takes as long as its size at the given speed, give or take one 50 ms tick: the planned
// wake-ups are taken from an injected sleep that returns at once.
TEST_F(ResourceDownloaderHttpTest, TheFileMockIsPacedToItsSpeed) {
  using Clock = std::chrono::steady_clock;
  const std::vector<PaceCase> cases{{1024 * 1024, 100}, {300 * 1024, 1000}, {64 * 1024, 10}};
  std::filesystem::create_directory(folder.path() / "root");
  for (const auto& c : cases) {
    writeFile(folder.path() / "root" / "source.bin", patternedBody(c.bytes));
    ResourceDescriptor d = descriptorFor("/unused");
    d.serverRelativePath = "source.bin";
    std::vector<Clock::time_point> wakeUps;
    ResourceDownloaderFileMock mock(
        folder.path() / "root", c.speedKiBPerSecond,
        [&wakeUps](Clock::time_point until) { wakeUps.push_back(until); });
    IResourceDownloader::Task task;
    task.descriptor = &d;
    ASSERT_EQ(mock.exec(task).result, IResourceDownloader::Success) << c.bytes;

    // The plan is read from the wake-ups alone: the time the mock takes to read its source before
    // the first tick depends on the machine's load, not on the pacing.
    ASSERT_GE(wakeUps.size(), 2u) << c.bytes;
    const auto planned = wakeUps.back() - wakeUps.front() + (wakeUps[1] - wakeUps[0]);
    const auto expected = std::chrono::duration<double>(static_cast<double>(c.bytes) /
                                                        (c.speedKiBPerSecond * 1024.0));
    EXPECT_NEAR(std::chrono::duration<double>(planned).count(), expected.count(), 0.06)
        << c.bytes << " bytes at " << c.speedKiBPerSecond << " KiB/s";
    std::filesystem::remove(d.moveDestination);
  }
}

// Without an injected sleep the thread itself waits; sleeping never ends early, so only the lower
// bound is checked.
TEST_F(ResourceDownloaderHttpTest, TheFileMockSleepsByDefault) {
  std::filesystem::create_directory(folder.path() / "root");
  writeFile(folder.path() / "root" / "source.bin", patternedBody(256 * 1024));
  ResourceDescriptor d = descriptorFor("/unused");
  d.serverRelativePath = "source.bin";
  ResourceDownloaderFileMock mock(folder.path() / "root", 512);
  IResourceDownloader::Task task;
  task.descriptor = &d;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mock.exec(task).result, IResourceDownloader::Success);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
}

// The relative path comes from a URL: it never reaches a file outside the mock's root.
TEST_F(ResourceDownloaderHttpTest, TheFileMockCopiesNothingFromOutsideItsRoot) {
  std::filesystem::create_directories(folder.path() / "root" / "sub");
  const std::filesystem::path outside = folder.path() / "outside.bin";
  writeFile(outside, "not to be served");
  ResourceDownloaderFileMock mock(folder.path() / "root", 0);
  for (const std::string& relative :
       {std::string("../outside.bin"), std::string("sub/../../outside.bin"),
        "/" + outside.string()}) {
    ResourceDescriptor d = descriptorFor("/unused");
    d.serverRelativePath = relative;
    IResourceDownloader::Task task;
    task.descriptor = &d;
    EXPECT_EQ(mock.exec(task).result, IResourceDownloader::GeneralFailure) << relative;
    EXPECT_FALSE(std::filesystem::exists(d.moveDestination)) << relative;
    EXPECT_EQ(mock.requestLastModified(&d), 0) << relative;
  }
}

}  // namespace
}  // namespace Orvane::App::Test
