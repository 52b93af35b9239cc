/*
 * Runs the asset download manager end to end against a test server on the same machine. A fixture
 * test sets the server's replies, calls start(), then describes its files and passes a bundle of
 * them to download(), which gives back the resource and a recorder of its states. The test waits
 * on the recorder for an end state, then compares the files on disk and the requests the server
 * saw. Where attempts must have finished completely, it calls abort() first. The tests at the end
 * need no server and drive the manager's threads, pacing and destruction directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "App/AssetFetchManager/AssetFetchManager.h"
#include "App/AssetFetchManager/Impl/BlockingExecutor.h"
#include "tests/App/AssetFetchManager/DownloadFixture.h"
#include "tests/App/AssetFetchManager/Fakes.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"

namespace Orvane::App::Test {
namespace {

using Orvane::Test::Reply;
using namespace std::chrono_literals;

using AssetFetchManagerTest = DownloadTest;

// For tests in which the first failure must be final. With retries allowed, a failure is first
// reported as TryAgain, which waitForEnd does not take for an end.
std::shared_ptr<IDownloadRetrier> noRetries() {
  return std::make_shared<DownloadRetrier>(DownloadRetrier::Params{0, 0, 2, 10});
}

TEST_P(AssetFetchManagerTest, DownloadsAFileAndReportsItsSize) {
  const std::string body = patternedBody(300 * 1024);
  server->setReply("/file.bin", Reply::text(200, body));
  start();
  const auto& d = descriptor("file.bin", server->url("/file.bin"));
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  EXPECT_EQ(end->downloadedBytes, body.size());
  EXPECT_EQ(end->totalBytes, body.size());
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), body);
  // The destination is the one file left, so the temporary file must be gone by the time the end
  // is reported.
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"file.bin"});
  EXPECT_EQ(server->requestCount("/file.bin"), 1u);
  const auto states = recorder->states();
  EXPECT_EQ(states.front().status, Status::None);  // the registration reports at once
  EXPECT_EQ(states.at(1).status, Status::Downloading);
}

TEST_P(AssetFetchManagerTest, BodyOfUnknownSizeNeverGivesAnUndefinedProgress) {
  const std::string body = patternedBody(200 * 1024);
  Reply reply = Reply::text(200, body);
  // A chunked reply announces no length, so the total is unknown while the body arrives. 200 KiB
  // in chunks of 16 KiB make 13 chunks, which gives progress several chances to be divided by a
  // total of 0.
  reply.chunked = true;
  reply.chunkSize = 16 * 1024;
  server->setReply("/chunked", reply);
  start();
  const auto& d = descriptor("chunked.bin", server->url("/chunked"));
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  // Once the download has ended, the total is the size of what was received, although the server
  // never announced it.
  EXPECT_EQ(end->totalBytes, body.size());
  for (const auto& state : recorder->states()) {
    EXPECT_TRUE(std::isfinite(state.progress));
    EXPECT_LE(state.progress, 1.0);
  }
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), body);
}

TEST_P(AssetFetchManagerTest, AnErrorPageIsNeverSavedAsTheResource) {
  for (int status : {404, 500}) {
    const std::string path = "/status" + std::to_string(status);
    server->setReply(path, Reply::text(status, "<html>error page</html>"));
  }
  AssetFetchManager::Dependencies dependencies;
  dependencies.retrier = noRetries();
  // The capture is set up before start(), so that it also holds whatever the manager's threads log
  // early on.
  Orvane::Test::LogCapture log;
  start(dependencies);
  for (int status : {404, 500}) {
    const std::string path = "/status" + std::to_string(status);
    const auto& d = descriptor(path.substr(1), server->url(path));
    auto [resource, recorder] = download(bundleOf({&d}));
    const auto end = recorder->waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, Status::Error) << status;
    EXPECT_EQ(end->error, Error::GeneralError) << status;
    // The HTTP status has to reach the caller in the message, as both statuses give the same
    // GeneralError.
    EXPECT_NE(end->networkError.message.find(std::to_string(status)), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(d.moveDestination)) << status;
  }
  EXPECT_TRUE(filesInFolder().empty());
  EXPECT_TRUE(
      log.contains("request=" + server->url("/status404") + " failed with error=HTTP/1.1 404"));
}

TEST_P(AssetFetchManagerTest, ADroppedConnectionIsRetriedToSuccess) {
  const std::string body = patternedBody(64 * 1024);
  // The first reply breaks off inside the body and the second is complete. The comparison with
  // body below would fail if the bytes of the broken attempt stayed in front of those of the
  // second.
  server->setReplies("/flaky", {Reply::dropMidBody(body), Reply::text(200, body)});
  start();
  const auto& d = descriptor("flaky.bin", server->url("/flaky"));
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  // This is asked after the end, so it is answered from the states already recorded: the retry
  // must have been announced and not made silently.
  EXPECT_TRUE(recorder->waitForStatus(Status::TryAgain));
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), body);
  EXPECT_EQ(server->requestCount("/flaky"), 2u);
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"flaky.bin"});
}

// A failed small file is retried while a long transfer of another file is still running.
TEST_P(AssetFetchManagerTest, ARetryDoesNotWaitForOtherTransfers) {
  server->setReply("/long", Reply::neverAnswer());
  server->setReplies("/small", {Reply::drop(), Reply::text(200, "small")});
  auto p = params();
  // With a limit of one hour, the unanswered request cannot be ended as too slow while the test
  // runs.
  p.transferLimits.lowSpeedTime = std::chrono::hours(1);
  start(p);
  const auto& longOne = descriptor("long.bin", server->url("/long"));
  const auto& small = descriptor("small.bin", server->url("/small"));
  auto [longResource, longRecorder] = download(bundleOf({&longOne}));
  // Waits until the long request has reached the server. Otherwise the small file might be
  // finished before the long transfer even began, and the test would prove nothing.
  ASSERT_TRUE(server->waitForRequests("/long", 1, Orvane::Test::kEventuallyDeadline));
  auto [smallResource, smallRecorder] = download(bundleOf({&small}));

  const auto end = smallRecorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  EXPECT_EQ(server->requestCount("/small"), 2u);
  // The long transfer is still open, so the retry of the small file ran beside it and not after
  // it.
  EXPECT_EQ(longResource->getCurrentState().status, Status::Downloading);
}

TEST_P(AssetFetchManagerTest, AStalledServerEndsAsALostConnection) {
  server->setReply("/stall", Reply::neverAnswer());
  auto p = params();
  // The server accepts the request but sends nothing, so this limit is what ends the attempt,
  // after about a second. Retries are off, which makes that timeout the final state.
  p.transferLimits.lowSpeedTime = 1s;
  AssetFetchManager::Dependencies dependencies;
  dependencies.retrier = noRetries();
  start(p, dependencies);
  const auto& d = descriptor("stall.bin", server->url("/stall"));
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Error);
  EXPECT_EQ(end->error, Error::InternetConnectionLost);
  EXPECT_EQ(end->networkError.code, Networking::ErrorCode::OPERATION_TIMEDOUT);
  EXPECT_TRUE(filesInFolder().empty());
}

TEST_P(AssetFetchManagerTest, TooManyRequestsIsRetriedNoSoonerThanRetryAfter) {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  // The handler runs outside the test's own thread, so the mutex guards arrivals both here and in
  // the checks below. The first request gets a 429 and later ones get the file.
  server->setHandler("/busy", [&](const Orvane::Test::RecordedRequest&) {
    std::lock_guard lock(mutex);
    arrivals.push_back(std::chrono::steady_clock::now());
    if (arrivals.size() > 1) return Reply::text(200, "finally");
    Reply busy = Reply::text(429, "slow down");
    // Retry-After counts in seconds, so the second request may arrive one second after the first
    // at the earliest. The arrivals are taken from the steady clock, which a change of the system
    // time does not move.
    busy.headers = {{"Retry-After", "1"}};
    return busy;
  });
  start();
  const auto& d = descriptor("busy.bin", server->url("/busy"));
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), "finally");
  std::lock_guard lock(mutex);
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_GE(arrivals[1] - arrivals[0], 1s);
  const auto tryAgain = recorder->waitForStatus(Status::TryAgain);
  ASSERT_TRUE(tryAgain);
  // A 429 is classed as a lost connection, whereas the 404 and 500 of the error page test end as
  // GeneralError.
  EXPECT_EQ(tryAgain->error, Error::InternetConnectionLost);
}

TEST_P(AssetFetchManagerTest, ARefusedConnectionFailsAfterItsRetry) {
  start();
  // The address is put together by hand because server->url() would lead to the running server,
  // and this test needs a port on which nothing listens.
  const std::string url = std::string(GetParam() ? "https" : "http") +
                          "://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) +
                          "/file";
  const auto& d = descriptor("refused.bin", url);
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Error);
  EXPECT_EQ(end->error, Error::GeneralError);
  EXPECT_EQ(end->networkError.code, Networking::ErrorCode::CONNECTION_FAILURE);
  // The default retrier is in use here, so the refusal must be reported as TryAgain once before it
  // becomes final.
  EXPECT_TRUE(recorder->waitForStatus(Status::TryAgain));
}

TEST_P(AssetFetchManagerTest, CancelDuringTransferEndsCancelledAndLeavesNoFile) {
  // 4 MiB in pieces of 4096 bytes are 1024 pieces; at 20 ms each the body takes about 20 seconds,
  // so the cancel falls well inside the transfer.
  Reply slow = Reply::text(200, patternedBody(4 * 1024 * 1024));
  slow.chunkSize = 4096;
  slow.chunkInterval = 20ms;
  server->setReply("/slow", slow);
  start();
  const auto& d = descriptor("slow.bin", server->url("/slow"));
  auto [resource, recorder] = download(bundleOf({&d}));

  // Without this wait the cancel could hit an attempt that is still queued, and the removal of a
  // partly written file would go untested.
  ASSERT_TRUE(recorder->waitFor([](const auto& s) { return s.downloadedBytes > 0; }));
  resource->cancelDownload();
  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Error);
  EXPECT_EQ(end->error, Error::Cancelled);
  // A cancelled download must not be handed to the retrier, so the server sees no second request.
  EXPECT_EQ(server->requestCount("/slow"), 1u);
  manager->abort();  // every attempt has ended once abort returns
  EXPECT_TRUE(filesInFolder().empty());
}

// Throws at every event it is given, or only at those of a download attempt, which come on the
// download worker's thread.
class ThrowingTracer : public IEventTracer {
 public:
  explicit ThrowingTracer(bool everywhere) : everywhere_(everywhere) {}
  void trace(Event event, const TraceRecord&) const override {
    // ExecScheduled is not listed because it is traced while the caller schedules a download, and
    // so not on a worker.
    if (everywhere_ || event == Event::Exec || event == Event::Download ||
        event == Event::DownloadDone || event == Event::ExecDone) {
      throw std::runtime_error("tracer down");
    }
  }

 private:
  const bool everywhere_;
};

// A tracer that throws neither ends the process (the parallel executor's threads run the
// attempts and notifications) nor the download: the file arrives and is reported as without it.
TEST_P(AssetFetchManagerTest, ThrowingTracerNeitherEndsTheProcessNorTheDownload) {
  // The first round throws inside attempts alone, the second at every event, including those
  // traced while the download is being registered.
  for (const bool everywhere : {false, true}) {
    const std::string name = everywhere ? "everywhere" : "in-attempts";
    const std::string body = patternedBody(64 * 1024);
    server->setReply("/" + name, Reply::text(200, body));
    AssetFetchManager::Dependencies dependencies;
    dependencies.eventTracer = std::make_shared<ThrowingTracer>(everywhere);
    Orvane::Test::LogCapture log;
    start(dependencies);
    const auto& d = descriptor(name, server->url("/" + name));
    auto [resource, recorder] = download(bundleOf({&d}));

    const auto end = recorder->waitForEnd();
    ASSERT_TRUE(end) << name;
    EXPECT_EQ(end->status, Status::Available) << name;
    EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), body) << name;
    EXPECT_TRUE(log.contains("The download event tracer threw: tracer down")) << name;
    // Ends this round's attempts while its log capture still exists and before the next round
    // calls start() again.
    manager->abort();
  }
}

TEST_P(AssetFetchManagerTest, CancelDuringAPendingRetryIsNotUndoneByTheRetry) {
  server->setReply("/missing", Reply::text(404, "no"));
  // This retrier holds its retry back until retryNow() is called, so the cancel can be placed
  // exactly between the failure and the retry.
  auto retrier = std::make_shared<ManualRetrier>();
  auto tracer = std::make_shared<CountingTracer>();
  AssetFetchManager::Dependencies dependencies;
  dependencies.retrier = retrier;
  dependencies.eventTracer = tracer;
  start(dependencies);
  const auto& d = descriptor("missing.bin", server->url("/missing"));
  auto [resource, recorder] = download(bundleOf({&d}));

  // TryAgain shows that the failure has been handled and a retry is pending; a cancel before that
  // would test an ordinary running attempt.
  ASSERT_TRUE(recorder->waitForStatus(Status::TryAgain));
  resource->cancelDownload();
  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->error, Error::Cancelled);

  retrier->retryNow();  // the retry that was already due
  // The count stays at the one scheduling done by download(), so the due retry was dropped. A
  // retry that went ahead would also have replaced the Cancelled state checked next.
  EXPECT_EQ(tracer->count(IEventTracer::Event::ExecScheduled), 1);
  EXPECT_EQ(resource->getCurrentState().status, Status::Error);
  EXPECT_EQ(resource->getCurrentState().error, Error::Cancelled);

  resource->scheduleDownload(Priority::Normal, Order::Append);  // the user's own retry still works
  // Scheduling is traced before scheduleDownload returns, so the count can be read without
  // waiting. It also shows that a cancel does not block the resource for good.
  EXPECT_EQ(tracer->count(IEventTracer::Event::ExecScheduled), 2);
}

// Throws at its first run, as a parallel executor whose worker threads cannot start; then runs the
// queue on the calling thread.
class ExecutorFailingOnce : public Core::IExecutor {
 public:
  bool execQueue(Core::ITaskQueue& queue) override {
    // exchange returns the previous value and sets the flag in one step, so exactly one call
    // throws even if several threads arrive together. The error is the one std::thread reports
    // when the system cannot start another thread.
    if (!failed_.exchange(true)) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "thread constructor failed");
    }
    return inner_.execQueue(queue);
  }
  void abort() override { inner_.abort(); }

 private:
  std::atomic<bool> failed_{false};
  Core::BlockingExecutor inner_;
};

// The library's retrier, except that its first check throws.
class RetrierFailingOnce : public IDownloadRetrier {
 public:
  bool downloadFinished(ISchedulableResource* resource,
                        IRemoteResource::DownloadError error) override {
    return inner_.downloadFinished(resource, error);
  }
  CheckResult check() override {
    // Throws before the inner retrier is asked, so the retries it holds are untouched and the next
    // check can still hand them out.
    if (!failed_.exchange(true)) throw std::runtime_error("retrier failed");
    return inner_.check();
  }
  Pacing getState() const override { return inner_.getState(); }

 private:
  std::atomic<bool> failed_{false};
  DownloadRetrier inner_{DownloadRetrier::Params{}};
};

// The loop field is the name as it appears in the log message, and inject replaces the one
// dependency that makes this loop fail.
struct LoopFailureCase {
  std::string loop;
  std::function<void(AssetFetchManager::Dependencies&)> inject;
};

// Whatever a loop thread meets is logged and the loop goes on: the process does not end, and a
// download that failed once is still retried to success.
TEST_P(AssetFetchManagerTest, ALoopThatFailsLogsItAndGoesOn) {
  const std::vector<LoopFailureCase> cases{
      {"download loop", [](auto& d) { d.executor = std::make_shared<ExecutorFailingOnce>(); }},
      {"retry loop", [](auto& d) { d.retrier = std::make_shared<RetrierFailingOnce>(); }},
  };
  const std::string body = patternedBody(16 * 1024);
  for (const auto& c : cases) {
    // The index comes from the distance between c and the start of the vector, giving "/flaky-0"
    // and "/flaky-1". This works because c is a reference; a copy would have an unrelated address.
    const std::string path = "/flaky-" + std::to_string(&c - cases.data());
    // The dropped first reply makes a retry necessary, so the download can succeed only if both
    // the download loop and the retry loop still work after the injected failure.
    server->setReplies(path, {Reply::drop(), Reply::text(200, body)});
    Orvane::Test::LogCapture log;
    AssetFetchManager::Dependencies dependencies;
    c.inject(dependencies);
    start(dependencies);
    const auto& d = descriptor(path.substr(1), server->url(path));
    auto [resource, recorder] = download(bundleOf({&d}));

    const auto end = recorder->waitForEnd();
    ASSERT_TRUE(end) << c.loop;
    EXPECT_EQ(end->status, Status::Available) << c.loop;
    EXPECT_EQ(server->requestCount(path), 2u) << c.loop;
    EXPECT_TRUE(log.contains("The download manager's " + c.loop + " failed and goes on")) << c.loop;
  }
}

TEST_P(AssetFetchManagerTest, TwoBundlesSharingAResourceDownloadItOnce) {
  server->setReply("/shared", Reply::text(200, "shared body"));
  server->setReply("/own", Reply::text(200, "own body"));
  start();
  const auto& shared = descriptor("shared.bin", server->url("/shared"));
  const auto& own = descriptor("own.bin", server->url("/own"));
  auto [first, firstRecorder] = download(bundleOf({&shared}));
  auto [second, secondRecorder] = download(bundleOf({&shared, &own}));

  const auto firstEnd = firstRecorder->waitForEnd();
  const auto secondEnd = secondRecorder->waitForEnd();
  ASSERT_TRUE(firstEnd && secondEnd);
  EXPECT_EQ(firstEnd->status, Status::Available);
  EXPECT_EQ(secondEnd->status, Status::Available);
  // The second bundle has to join the download of the shared file, whether that is still running
  // or already done, and must still end as Available itself.
  EXPECT_EQ(server->requestCount("/shared"), 1u);
  EXPECT_EQ(Orvane::Test::ReadFile(shared.moveDestination), "shared body");
  // Registering a bundle again must return the resource made for it the first time, not a new one.
  EXPECT_EQ(manager->getMainScheduler()->registerResource(&*std::next(bundles.begin())), second);
}

// A second queued attempt of one item waits for the first and then finds the file in place,
// instead of downloading it again into the same place at the same time.
TEST_P(AssetFetchManagerTest, TwoQueuedAttemptsOfOneItemRunOneAfterTheOther) {
  const std::string body = patternedBody(256 * 1024);
  Reply slow = Reply::text(200, body);
  // 256 KiB in pieces of 16 KiB are 16 pieces, about 160 ms at 10 ms each. That leaves time for
  // the second attempt to be taken up while the first is still writing.
  slow.chunkSize = 16 * 1024;
  slow.chunkInterval = 10ms;
  server->setReply("/slow", slow);
  start();
  const auto& d = descriptor("slow.bin", server->url("/slow"));
  const auto& bundle = bundleOf({&d});
  // The recorder belongs to the fixture and not to this function, so it outlives the test body
  // while the manager could still notify it.
  StateRecorder& recorder = recorders.emplace_back();
  auto scheduler = manager->getMainScheduler();
  IRemoteResource* resource =
      scheduler->registerAutoSchedule(&bundle, Priority::High, Order::Append);
  // The handler comes after the scheduling, yet no end can be missed, because registering it
  // reports the current state at once.
  resource->registerEventHandler(&recorder, StateRecorder::everything());
  scheduler->registerAutoSchedule(&bundle, Priority::Low, Order::Append);  // queues a second one

  const auto end = recorder.waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  manager->abort();  // both attempts have ended once abort returns
  // A second attempt that did not wait, or did not notice the finished file, would show up here as
  // a second request.
  EXPECT_EQ(server->requestCount("/slow"), 1u);
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), body);
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"slow.bin"});
}

TEST_P(AssetFetchManagerTest, AbortDuringATransferReturnsAndEndsItCancelled) {
  server->setReply("/hang", Reply::neverAnswer());
  auto p = params();
  // Rules out the slow-transfer limit as the cause of the end, so only abort() can stop this
  // request.
  p.transferLimits.lowSpeedTime = std::chrono::hours(1);
  start(p);
  const auto& d = descriptor("hang.bin", server->url("/hang"));
  auto [resource, recorder] = download(bundleOf({&d}));
  ASSERT_TRUE(server->waitForRequests("/hang", 1, Orvane::Test::kEventuallyDeadline));

  manager->abort();
  // The states are read without waiting: the cancelled end must have been reported by the time
  // abort() returns.
  const auto states = recorder->states();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().status, Status::Error);
  EXPECT_EQ(states.back().error, Error::Cancelled);
  EXPECT_TRUE(filesInFolder().empty());
}

TEST_P(AssetFetchManagerTest, AnUnwritableDestinationEndsTheDownloadInError) {
  server->setReply("/file", Reply::text(200, "body"));
  // A regular file stands where a folder is expected, so no path below it can be created. One
  // descriptor has this for its final place, the other for its temporary file.
  writeFile(folder.path() / "not-a-folder", "x");
  start();
  auto& intoFile = descriptor("a", server->url("/file"));
  intoFile.moveDestination = folder.path() / "not-a-folder" / "a";
  auto& tempIntoFile = descriptor("b", server->url("/file"));
  tempIntoFile.tempFile = folder.path() / "not-a-folder" / "b.tmp";

  for (const ResourceDescriptor* d : {&intoFile, &tempIntoFile}) {
    auto [resource, recorder] = download(bundleOf({d}));
    const auto end = recorder->waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, Status::Error);
    EXPECT_EQ(end->error, Error::GeneralError);
  }
  // The first descriptor can still write its temporary file before the move fails, so this also
  // checks that the file is removed after a failed move.
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"not-a-folder"});
}

TEST_P(AssetFetchManagerTest, APostProcessorThatThrowsStillEndsTheAttempt) {
  server->setReply("/file", Reply::text(200, "body"));
  AssetFetchManager::Dependencies dependencies;
  dependencies.postProcessor =
      std::make_shared<PostProcessorAnswering>(PostProcessorAnswering::Answer::Throw);
  start(dependencies);
  auto& d = descriptor("file", server->url("/file"));
  // Requests post-processing for this file; the descriptor is changed before download() because
  // the attempt may start as soon as its bundle is registered.
  d.postProcess = 1;
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Error);
  EXPECT_EQ(end->error, Error::GeneralError);
  // The exception is turned into an ordinary error state. If it escaped the attempt, no end would
  // be reported and the wait above would run out.
  EXPECT_EQ(end->networkError.code, Networking::ErrorCode::INTERNAL_ERROR);
}

TEST_P(AssetFetchManagerTest, ACorruptedFileIsRemovedFromItsDestination) {
  server->setReply("/file", Reply::text(200, "bad body"));
  AssetFetchManager::Dependencies dependencies;
  dependencies.postProcessor =
      std::make_shared<PostProcessorAnswering>(PostProcessorAnswering::Answer::Corrupted);
  // With retries allowed, the corruption would be reported as TryAgain first and the file
  // requested again, so the state checked here would not be the first failure.
  dependencies.retrier = noRetries();
  start(dependencies);
  auto& d = descriptor("file", server->url("/file"));
  d.postProcess = 1;
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->error, Error::Corrupted);
  // A bad file left in place could be taken for the finished download by a later attempt.
  EXPECT_FALSE(std::filesystem::exists(d.moveDestination));
}

TEST_P(AssetFetchManagerTest, CacheCopyServesTheFileWithoutARequest) {
  Orvane::Test::LogCapture log;
  start();
  writeFile(folder.path() / "cached-source", "from cache");
  auto& d = descriptor("cached", server->url("/never"));
  // The cache source is set before the bundle is registered, and "/never" has no reply on the
  // server, so the file can come from nowhere else.
  d.cacheSource = folder.path() / "cached-source";
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  // "from cache" is 10 bytes long; the reported size is that of the copied file, as no server
  // announced one.
  EXPECT_EQ(end->totalBytes, 10u);
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), "from cache");
  EXPECT_EQ(server->requestCount("/never"), 0u);
  EXPECT_TRUE(log.contains("Cached download=" + server->url("/never") +
                           ", cache source: " + d.cacheSource.string()));
}

// A cache source that cannot be read must leave nothing at the destination that a later attempt
// could take for the file.
TEST_P(AssetFetchManagerTest, AFailedCacheCopyLeavesNoDestination) {
  start();
  // A folder exists but cannot be copied as a file, so the copy fails after the source has been
  // found.
  std::filesystem::create_directory(folder.path() / "cache-folder");
  auto& d = descriptor("cached", server->url("/never"));
  d.cacheSource = folder.path() / "cache-folder";
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Error);
  // A failed cache copy is classed as NoSpaceLeft, here too, where the source is what fails.
  EXPECT_EQ(end->error, Error::NoSpaceLeft);
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"cache-folder"});
}

TEST_P(AssetFetchManagerTest, IfModifiedAsksTheServerAndKeepsAnUpToDateFile) {
  Reply old = Reply::text(200, "server copy");
  // This date lies years before the local file, which is written during the test, so the local
  // copy counts as current. The other reply has no date to compare and its file is fetched again.
  old.headers = {{"Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT"}};
  server->setReply("/old", old);
  server->setReply("/undated", Reply::text(200, "server copy"));
  start();
  auto& kept = descriptor("kept", server->url("/old"));
  auto& replaced = descriptor("replaced", server->url("/undated"));
  for (ResourceDescriptor* d : {&kept, &replaced}) {
    d->updatePolicy = static_cast<int>(UpdatePolicy::IfModified);
    writeFile(d->localFile, "local copy");
  }
  for (const ResourceDescriptor* d : {&kept, &replaced}) {
    auto [resource, recorder] = download(bundleOf({d}));
    const auto end = recorder->waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, Status::Available);
  }
  EXPECT_EQ(Orvane::Test::ReadFile(kept.moveDestination), "local copy");
  EXPECT_EQ(Orvane::Test::ReadFile(replaced.moveDestination), "server copy");
  const auto oldRequests = server->requestsTo("/old");
  // A single HEAD request settles the question for the current file, so its body is never
  // transferred.
  ASSERT_EQ(oldRequests.size(), 1u);
  EXPECT_EQ(oldRequests[0].method, "HEAD");
  EXPECT_EQ(server->requestCount("/undated"), 2u);  // HEAD, then GET
}

// Gives one fixed answer and keeps the header blocks of the latest call. The mutex is needed
// because validate is called during a download attempt while the test thread calls seen(), which
// therefore returns a copy.
class HeadersAnswering : public IHeadersValidator {
 public:
  explicit HeadersAnswering(Action action) : action_(action) {}
  Action validate(const ResourceDescriptor*, const HeaderBlocks& blocks) override {
    std::lock_guard lock(mutex_);
    seen_ = blocks;
    return action_;
  }
  HeaderBlocks seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  const Action action_;
  mutable std::mutex mutex_;
  HeaderBlocks seen_;
};

TEST_P(AssetFetchManagerTest, HeaderCheckSkipsOrRetargetsTheDownload) {
  // The header request follows the redirect, so the validator gets one block per response: first
  // the 302, then the 200 of the final address.
  server->setReply("/moved", Reply::redirect(server->url("/final")));
  server->setReply("/final", Reply::text(200, "final body"));
  auto validator = std::make_shared<HeadersAnswering>(IHeadersValidator::Action::Download);
  AssetFetchManager::Dependencies dependencies;
  dependencies.headersValidator = validator;
  start(dependencies);
  const auto& d = descriptor("final", server->url("/moved"));
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  EXPECT_EQ(Orvane::Test::ReadFile(d.moveDestination), "final body");
  const auto blocks = validator->seen();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].at(":code:"), "302");
  EXPECT_EQ(blocks[1].at(":code:"), "200");
  const auto moved = server->requestsTo("/moved");
  // The old address sees the HEAD request and nothing more. The GET goes straight to the address
  // found by the header check, which is why "/final" has two requests.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].method, "HEAD");
  const auto final = server->requestsTo("/final");
  ASSERT_EQ(final.size(), 2u);
  EXPECT_EQ(final[1].method, "GET");
}

TEST_P(AssetFetchManagerTest, HeaderCheckAnsweringSkipMakesNoDownload) {
  server->setReply("/file", Reply::text(200, "body"));
  AssetFetchManager::Dependencies dependencies;
  dependencies.headersValidator =
      std::make_shared<HeadersAnswering>(IHeadersValidator::Action::Skip);
  auto tracker = boost::intrusive_ptr<RecordingTracker>(new RecordingTracker());
  dependencies.applicationTracker = tracker;
  start(dependencies);
  const auto& d = descriptor("file", server->url("/file"));
  auto [resource, recorder] = download(bundleOf({&d}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  // An answer of Skip counts as success: the resource becomes Available after the HEAD request
  // alone.
  EXPECT_EQ(end->status, Status::Available);
  const auto requests = server->requestsTo("/file");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "HEAD");
  // Connection metrics belong to a real download, so a header request on its own must not report
  // any.
  EXPECT_TRUE(tracker->events().empty());
}

TEST_P(AssetFetchManagerTest, EachDownloadReportsItsConnectionMetrics) {
  server->setReply("/dir/file", Reply::text(200, "body"));
  auto tracker = boost::intrusive_ptr<RecordingTracker>(new RecordingTracker());
  AssetFetchManager::Dependencies dependencies;
  dependencies.applicationTracker = tracker;
  start(dependencies);
  const auto& d = descriptor("file", server->url("/dir/file?q=a+b%20c"));
  auto [resource, recorder] = download(bundleOf({&d}));
  // The events are read right after this wait, so the metrics must have been tracked before the
  // end state is reported.
  ASSERT_TRUE(recorder->waitForEnd());

  const auto events = tracker->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "CONNECTION_METRICS");
  EXPECT_EQ(events[0].second.at("SOURCE"), "127.0.0.1");
  EXPECT_EQ(events[0].second.at("URI"), "/dir/file");
  // The query is kept apart from the path and percent-decoded: "%20" becomes a space, while "+"
  // stays a plus sign.
  EXPECT_EQ(events[0].second.at("ARGS"), "q=a+b c");
}

TEST_P(AssetFetchManagerTest, WithoutTheParallelExecutorAttemptsRunOneAfterAnother) {
  server->setReply("/a", Reply::text(200, "a"));
  server->setReply("/b", Reply::text(200, "b"));
  auto p = params();
  p.useParallelExecutor = false;
  start(p);
  const auto& a = descriptor("a", server->url("/a"));
  const auto& b = descriptor("b", server->url("/b"));
  // The bundle becomes Available only when both of its files are, so waiting for this one resource
  // is enough to read both.
  auto [resource, recorder] = download(bundleOf({&a, &b}));

  const auto end = recorder->waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
  EXPECT_EQ(Orvane::Test::ReadFile(a.moveDestination), "a");
  EXPECT_EQ(Orvane::Test::ReadFile(b.moveDestination), "b");
}

// Work for the init scheduler must run even while the main queue is idle.
TEST_P(AssetFetchManagerTest, TheInitSchedulerIsServedOnItsOwn) {
  server->setReply("/config", Reply::text(200, "{}"));
  start();
  const auto& d = descriptor("config.json", server->url("/config"));
  StateRecorder& recorder = recorders.emplace_back();
  // The address of the returned bundle stays valid after this statement because the fixture stores
  // the bundle.
  IRemoteResource* resource = manager->getInitScheduler()->registerAutoSchedule(
      &bundleOf({&d}), Priority::High, Order::Append);
  resource->registerEventHandler(&recorder, StateRecorder::everything());
  const auto end = recorder.waitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, Status::Available);
}

// Runs each test of the suite twice, with the parameter false for http and true for https.
INSTANTIATE_TEST_SUITE_P(Protocols, AssetFetchManagerTest, ::testing::Bool(), protocolName);

// The result is half the hardware threads, kept between 2 and 8: 3 gives 1 and is raised to 2, 16
// gives 8, and 32 gives 16 and is cut to 8. The case 0 matters because
// std::thread::hardware_concurrency may return 0 when the number is unknown.
TEST(AssetFetchManagerThreads, OptimalThreadCountForTheHardware) {
  const std::vector<std::pair<unsigned, std::size_t>> cases{{0, 2}, {1, 2}, {2, 2},  {3, 2},
                                                            {4, 2}, {8, 4}, {16, 8}, {32, 8}};
  for (const auto& [hardware, expected] : cases) {
    EXPECT_EQ(AssetFetchManager::optimalThreadCountFor(hardware), expected) << hardware;
  }
}

TEST(AssetFetchManagerThreads, StartingTheLoopTwiceIsRefused) {
  AssetFetchManager manager;
  manager.init({}, {});
  // The first call leaves a running loop thread behind, so the test also needs the manager's
  // destruction to stop that thread.
  EXPECT_THROW(
      {
        manager.startEventLoopThread();
        manager.startEventLoopThread();
      },
      std::logic_error);
}

// Always has a retry due, but asks to wait a long time first (very slow pacing).
class PacingRetrier : public IDownloadRetrier {
 public:
  bool downloadFinished(ISchedulableResource*, IRemoteResource::DownloadError) override {
    return true;
  }
  CheckResult check() override {
    // The flag tells the test that the quantum has reached its check. The pacing wait comes
    // afterwards, so a test that sees the flag cannot tell whether the wait has begun yet.
    checked_.change([](bool& checked) { checked = true; });
    return CheckResult::MustWait;
  }
  Pacing getState() const override { return Pacing::VerySlow; }
  bool waitForCheck() const {
    return checked_.waitUntil([](bool checked) { return checked; });
  }

 private:
  Orvane::Test::Watched<bool> checked_;
};

// A one-file bundle no loop ever downloads in these tests.
struct UnreachableBundle {
  // The set holds the address of this object's own descriptor, so a copy would still point into
  // the original. The object must also outlive the manager it is registered with, which is why the
  // tests declare it first.
  UnreachableBundle() {
    descriptor.serverRelativePath = "https://127.0.0.1:1/never";
    bundle.descriptors.insert(&descriptor);
  }
  IRemoteResource* registerWith(AssetFetchManager& manager) {
    return manager.getMainScheduler()->registerAutoSchedule(
        &bundle, ISchedulableResource::SchedulePriority::Normal,
        ISchedulableResource::ScheduleOrder::Append);
  }
  ResourceDescriptor descriptor;
  ResourceDescriptorBundle bundle;
};

// A manager whose main retrier always has a retry due after an hour's pacing, with `executor`
// (the blocking one when null) running the queues.
struct PacedManager {
  explicit PacedManager(std::shared_ptr<Core::IExecutor> executor = nullptr) {
    AssetFetchManager::Params params;
    params.useParallelExecutor = false;
    // The wait is far longer than the test deadline, so a quantum that ends in time must have been
    // woken and cannot simply have run out.
    params.verySlowPacingWait = std::chrono::hours(1);
    AssetFetchManager::Dependencies dependencies;
    dependencies.retrier = retrier;
    dependencies.executor = std::move(executor);
    manager.init(params, dependencies);
  }

  // Whether a quantum started with startQuantum has ended, within the deadline, returning true.
  bool quantumEnds() {
    const bool ended =
        quantum.wait_for(Orvane::Test::kEventuallyDeadline) == std::future_status::ready;
    if (!ended) manager.abort();  // ends the wait, so that the test fails instead of hanging
    // get() runs only once the future is ready, as it would block otherwise. It can be called a
    // single time and passes on an exception thrown by the quantum.
    return ended && quantum.get();
  }

  void startQuantum() {
    // The async policy is required: a deferred task would not start until someone waited for it,
    // and wait_for would never report it as ready.
    quantum = std::async(std::launch::async, [this] { return manager.processCurrentQueueQuant(); });
  }

  const std::shared_ptr<PacingRetrier> retrier = std::make_shared<PacingRetrier>();
  AssetFetchManager manager;
  // Declared last so that it is destroyed first: the destructor of a future from std::async waits
  // for its task, which still uses the manager above.
  std::future<bool> quantum;
};

// A paced retry waits for new work at most: a quantum in its pacing wait ends when a download is
// registered, long before the wait's limit.
TEST(AssetFetchManagerThreads, NewWorkEndsAPacingWait) {
  UnreachableBundle work;
  PacedManager paced;

  paced.startQuantum();
  // Work registered before the check could be picked up by the queue run itself, and the pacing
  // wait would never be reached.
  ASSERT_TRUE(paced.retrier->waitForCheck());
  work.registerWith(paced.manager);
  EXPECT_TRUE(paced.quantumEnds());
}

// Finds every queue empty, and work arrives in it right after the run: as when another thread
// registers a download between the run of the queue and the pacing wait that follows.
class WorkArrivesAfterTheRun : public Core::IExecutor {
 public:
  bool execQueue(Core::ITaskQueue& queue) override {
    queue.addTask([] {}, Core::ITaskQueue::Priority{0});
    // Returning false reports that nothing was run, which sends the quantum on to its retry check
    // and pacing wait although the queue now holds a task.
    return false;
  }
  void abort() override {}
};

// Work that arrives while a quantum goes from its queue run to its pacing wait ends that wait.
TEST(AssetFetchManagerThreads, WorkArrivingAfterTheQueueRunEndsThePacingWait) {
  PacedManager paced(std::make_shared<WorkArrivesAfterTheRun>());

  paced.startQuantum();
  // The task is added before the wait begins, so a wait that only listened for later signals would
  // miss it. The quantum has to look at the queue itself before it sleeps.
  EXPECT_TRUE(paced.quantumEnds());
}

// Work registered with a manager whose loop never started waits, and nothing blocks its end.
TEST(AssetFetchManagerThreads, AnInitialisedManagerWhoseLoopNeverStartedIsDestroyed) {
  UnreachableBundle work;
  auto manager = std::make_unique<AssetFetchManager>();
  manager->init({}, {});
  IRemoteResource* resource = work.registerWith(*manager);
  // Registration alone must not start anything: with no loop running, the state stays at None.
  EXPECT_EQ(resource->getCurrentState().status, IRemoteResource::DownloadStatus::None);
  // Destroys the manager inside the test, with a task still queued and while the bundle it refers
  // to is alive. A destructor that waited for the queue to empty would hang here.
  manager.reset();
}

}  // namespace
}  // namespace Orvane::App::Test
