/*
 * Exercises the scheduler without network or worker threads: registering a bundle puts attempts
 * into a task queue, and the test runs them itself with drain. The downloader double answers with
 * a preset result, while validator, retrier and tracer are chosen per test through makeScheduler,
 * which has to be called before anything is scheduled. Outcomes are read from the resource's
 * current state, from a recorder subscribed to it, and from the counters in the downloader and the
 * tracer. Since work runs only in drain, a test can cancel or register again at an exact point
 * between queueing and execution.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>

#include "App/AssetFetchManager/DownloadRetrier.h"
#include "App/AssetFetchManager/Impl/RemoteResourceScheduler.h"
#include "App/AssetFetchManager/Impl/Stubs.h"
#include "App/AssetFetchManager/Impl/TaskQueueImmediate.h"
#include "Keel/Execution/TaskQueue.h"
#include "tests/App/AssetFetchManager/DownloadFixture.h"
#include "tests/App/AssetFetchManager/Fakes.h"

namespace Orvane::App::Test {
namespace {

using Status = IRemoteResource::DownloadStatus;
using Error = IRemoteResource::DownloadError;
using Priority = ISchedulableResource::SchedulePriority;
using Order = ISchedulableResource::ScheduleOrder;

// Answers every attempt with a fixed result; on success writes the destination like a download.
class FakeDownloader : public IResourceDownloader {
 public:
  ResultTask exec(const Task& task) const override {
    std::lock_guard lock(mutex_);
    ++transfers;
    // Kept beyond the attempt so that a test can send a progress report later, at a moment of its
    // choice.
    lastProgress = task.progress;
    // Writes straight to the destination and leaves the temporary file out. The text is 10 bytes
    // long against 5 for "local", so the reported size tells which file the scheduler kept.
    if (result == Success) writeFile(task.descriptor->moveDestination, "downloaded");
    // The network error is filled in whatever the result is, which lets a test check that it is
    // passed on for every failure code.
    return {result, {Networking::ErrorCode::CONNECTION_FAILURE, "fake"}};
  }
  void abort() override {}
  std::time_t requestLastModified(const ResourceDescriptor*) const override {
    std::lock_guard lock(mutex_);
    ++lastModifiedRequests;
    // The value 0 stands for an unknown time: the IfModified case with it downloads again.
    return serverTime;
  }

  int result = Success;
  std::time_t serverTime = 0;
  mutable int transfers = 0;
  mutable int lastModifiedRequests = 0;
  // The progress report of the last attempt; it still changes the item's state when called.
  mutable std::function<void(std::uint64_t, std::uint64_t)> lastProgress;

 private:
  mutable std::mutex mutex_;
};

// Gives the same verdict for the file found at the start and for the one just downloaded, so a
// rejecting validator also fails the new download.
class ConstantValidator : public IResourceValidator {
 public:
  explicit ConstantValidator(Verdict answer) : answer_(answer) {}
  Verdict validate(const ResourceDescriptor*) override { return answer_; }

 private:
  const Verdict answer_;
};

// Changes the state of the resource it traces while it reads the record, as a download worker
// may at any time; keeps the state the record showed afterwards.
class StateChangingTracer : public IEventTracer {
 public:
  void trace(Event event, const TraceRecord& record) const override {
    // The hook is empty until the test sets it, so earlier events pass untouched. Filtering on
    // ExecScheduled also keeps events of other kinds from running the hook.
    if (event != Event::ExecScheduled || !changeState || record.state == nullptr) return;
    changeState();
    // Copied after the change on purpose: if the record pointed at the live state, the copy would
    // show the new status instead of the old one.
    seen = *record.state;
  }
  std::function<void()> changeState;
  mutable std::optional<IRemoteResource::State> seen;
};

// Queues every failure for a retry and lets the test act on the resource right after the answer,
// before the attempt reports it: where other threads (a user's cancel, the retry loop) may come in.
class InterleavingRetrier : public IDownloadRetrier {
 public:
  bool downloadFinished(ISchedulableResource* resource,
                        IRemoteResource::DownloadError error) override {
    if (error == IRemoteResource::DownloadError::None) return true;
    // Runs inside downloadFinished, so whatever the hook does to the resource happens before the
    // scheduler learns that the failure is not final.
    if (afterAnswer) afterAnswer(*resource);
    return false;
  }
  CheckResult check() override { return CheckResult::Nothing; }
  Pacing getState() const override { return Pacing::Normal; }

  std::function<void(ISchedulableResource&)> afterAnswer;
};

// The scheduler is declared last and so destroyed first, while the descriptors and bundles it was
// given by pointer still exist. Those sit in deques because emplace_back on a deque leaves
// references to earlier elements valid.
class SchedulerTest : public ::testing::Test {
 protected:
  // A null eventTracer selects the shared counting tracer; a test that passes its own gets no
  // counts from the tracer member. With the default retrier stub a failure is final and ends as
  // Error, so tests about TryAgain have to pass another one.
  void makeScheduler(
      std::shared_ptr<IResourceValidator> validator = std::make_shared<ResourceValidatorStub>(),
      std::shared_ptr<IDownloadRetrier> retrier = std::make_shared<DownloadRetrierStub>(),
      std::shared_ptr<IEventTracer> eventTracer = nullptr) {
    scheduler = std::make_unique<RemoteResourceScheduler>(
        downloader, queue, std::make_shared<Core::TaskQueueImmediate>(),
        std::make_shared<PostProcessorStub>(), std::move(validator),
        eventTracer ? std::move(eventTracer) : tracer, std::move(retrier),
        std::make_shared<ErrorHandlerStub>(), nullptr);
  }

  ResourceDescriptor& descriptor(UpdatePolicy policy, bool localExists) {
    ResourceDescriptor& d = descriptors.emplace_back();
    // The size is taken after the element was added, so names run file1, file2 and so on, and stay
    // distinct within a test.
    const std::string name = "file" + std::to_string(descriptors.size());
    d.moveDestination = folder.path() / name;
    // Existing file and download target are the same path, so a transfer replaces the local file.
    d.localFile = d.moveDestination;
    d.tempFile = folder.path() / (name + ".tmp");
    d.serverRelativePath = "https://example.invalid/" + name;
    d.updatePolicy = static_cast<int>(policy);
    if (localExists) writeFile(d.localFile, "local");
    return d;
  }

  IRemoteResource* schedule(const ResourceDescriptor& d, Priority priority = Priority::Normal) {
    // Makes a new bundle on every call. Tests that register one bundle repeatedly build it
    // themselves, because the scheduler recognises a repeat by the bundle.
    ResourceDescriptorBundle& bundle = bundles.emplace_back();
    bundle.descriptors.insert(&d);
    return scheduler->registerAutoSchedule(&bundle, priority, Order::Append);
  }

  // Runs queued tasks on the calling thread until none is left, including those added meanwhile,
  // and returns how many ran. The count covers attempts that ended without a transfer too.
  int drain() {
    int ran = 0;
    while (queue->execOne()) ++ran;
    return ran;
  }

  TempFolder folder;
  std::deque<ResourceDescriptor> descriptors;
  std::deque<ResourceDescriptorBundle> bundles;
  std::shared_ptr<FakeDownloader> downloader = std::make_shared<FakeDownloader>();
  std::shared_ptr<Core::TaskQueue> queue = std::make_shared<Core::TaskQueue>();
  std::shared_ptr<CountingTracer> tracer = std::make_shared<CountingTracer>();
  std::unique_ptr<RemoteResourceScheduler> scheduler;
};

struct PolicyCase {
  // Becomes the suffix of the generated test name, so it must be unique and limited to letters,
  // digits and underscores.
  const char* name;
  UpdatePolicy policy;
  bool localExists;
  IResourceValidator::Verdict validatorAnswer;
  std::time_t serverTime;  // against a local file written just now
  bool transfers;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// rather than the raw bytes of the struct.
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

constexpr auto kAccepts = IResourceValidator::Verdict::Acceptable;
constexpr auto kRejects = IResourceValidator::Verdict::NotAcceptable;

// SchedulerTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ExistingFileTest : public SchedulerTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(ExistingFileTest, PolicyDecidesWhetherAnExistingFileIsKept) {
  const PolicyCase& c = GetParam();
  makeScheduler(std::make_shared<ConstantValidator>(c.validatorAnswer));
  // Can be set after makeScheduler because the scheduler shares this downloader and asks for the
  // time only while drain runs.
  downloader->serverTime = c.serverTime;
  const auto& d = descriptor(c.policy, c.localExists);
  IRemoteResource* resource = schedule(d);
  drain();
  EXPECT_EQ(downloader->transfers, c.transfers ? 1 : 0);
  const auto state = resource->getCurrentState();
  // Reached by ValidateRejects alone: the local file is refused, a transfer follows, and the same
  // validator refuses the result as well. The scheduler then removes the file from its
  // destination.
  if (c.validatorAnswer == IResourceValidator::Verdict::NotAcceptable && c.transfers) {
    EXPECT_EQ(state.error, Error::Corrupted);  // the downloaded file is judged too
    EXPECT_FALSE(std::filesystem::exists(d.moveDestination));
  } else {
    EXPECT_EQ(state.status, Status::Available);
    EXPECT_EQ(state.totalBytes, c.transfers ? 10u : 5u);  // the real size of the file kept
  }
}

// The server times are compared with a file written during the test: 1000000000 lies before it, so
// the file is kept, and 4000000000 lies after it, so it is downloaded. MissingLocalFile shows that
// KeepExisting still transfers when there is nothing to keep.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingFileTest,
    ::testing::Values(
        PolicyCase{"AlwaysDownloads", UpdatePolicy::Always, true, kAccepts, 0, true},
        PolicyCase{"ValidateKeeps", UpdatePolicy::Validate, true, kAccepts, 0, false},
        PolicyCase{"ValidateRejects", UpdatePolicy::Validate, true, kRejects, 0, true},
        PolicyCase{"KeepExistingKeeps", UpdatePolicy::KeepExisting, true, kAccepts, 0, false},
        PolicyCase{"IfModifiedWithoutServerTime", UpdatePolicy::IfModified, true, kAccepts, 0,
                   true},
        PolicyCase{"IfModifiedOlderServer", UpdatePolicy::IfModified, true, kAccepts, 1000000000,
                   false},
        PolicyCase{"IfModifiedNewerServer", UpdatePolicy::IfModified, true, kAccepts, 4000000000,
                   true},
        PolicyCase{"MissingLocalFile", UpdatePolicy::KeepExisting, false, kAccepts, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, KeepExistingAvailableAtScheduleReportsAtOnceAndQueuesNothing) {
  makeScheduler();
  auto& d = descriptor(UpdatePolicy::KeepExisting, true);
  // With this flag the file is checked during registration itself, which is why the status is read
  // before drain and no task is expected.
  d.availableAtSchedule = 1;
  IRemoteResource* resource = schedule(d);
  EXPECT_EQ(resource->getCurrentState().status, Status::Available);
  EXPECT_EQ(drain(), 0);
  EXPECT_EQ(tracer->count(IEventTracer::Event::ExecScheduled), 0);
}

TEST_F(SchedulerTest, RegisteringTheSameBundleAgainGivesTheSameResourceAndNoSecondAttempt) {
  makeScheduler();
  const auto& d = descriptor(UpdatePolicy::Always, false);
  ResourceDescriptorBundle& bundle = bundles.emplace_back();
  bundle.descriptors.insert(&d);
  IRemoteResource* first =
      scheduler->registerAutoSchedule(&bundle, Priority::Normal, Order::Append);
  IRemoteResource* second =
      scheduler->registerAutoSchedule(&bundle, Priority::Normal, Order::Append);
  EXPECT_EQ(first, second);
  // Both requests have the same priority, so the second one finds the first still waiting and adds
  // no task.
  EXPECT_EQ(drain(), 1);
}

// The re-queue rule compares priority values as they are: a waiting High item is queued again by
// a Low request, a waiting Low item is not by a High one.
TEST_F(SchedulerTest, RequeueRuleComparesPriorityValues) {
  makeScheduler();
  const auto& high = descriptor(UpdatePolicy::Always, false);
  const auto& low = descriptor(UpdatePolicy::Always, false);
  ResourceDescriptorBundle& highBundle = bundles.emplace_back();
  highBundle.descriptors.insert(&high);
  ResourceDescriptorBundle& lowBundle = bundles.emplace_back();
  lowBundle.descriptors.insert(&low);
  scheduler->registerAutoSchedule(&highBundle, Priority::High, Order::Append);
  scheduler->registerAutoSchedule(&highBundle, Priority::Low, Order::Append);
  scheduler->registerAutoSchedule(&lowBundle, Priority::Low, Order::Append);
  scheduler->registerAutoSchedule(&lowBundle, Priority::High, Order::Append);
  // Two attempts for the High bundle, its own and the one added by the Low request, and one for
  // the Low bundle: 2 + 1 = 3.
  EXPECT_EQ(tracer->count(IEventTracer::Event::ExecScheduled), 3);
  EXPECT_EQ(drain(), 3);
  // Under UpdatePolicy::Always the duplicate attempt downloads the file once more.
  EXPECT_EQ(downloader->transfers, 3);
}

// Cancelling does not take the attempt out of the queue; the attempt still runs, notices the
// cancellation and reports it. The real retrier is used here since it treats Cancelled as final
// and queues no retry.
TEST_F(SchedulerTest, QueuedAttemptsOfACancelledBundleEndWithoutATransfer) {
  makeScheduler(std::make_shared<ResourceValidatorStub>(),
                std::make_shared<DownloadRetrier>(DownloadRetrier::Params{}));
  const auto& d = descriptor(UpdatePolicy::Always, false);
  IRemoteResource* resource = schedule(d);
  resource->cancelDownload();
  drain();
  EXPECT_EQ(downloader->transfers, 0);
  EXPECT_EQ(resource->getCurrentState().error, Error::Cancelled);

  // The difference between the two calls matters: if scheduleRetry cleared the flag as
  // scheduleDownload does, a retry already under way would undo the user's cancel.
  resource->scheduleRetry();  // an automatic retry keeps the cancellation
  drain();
  EXPECT_EQ(downloader->transfers, 0);
  EXPECT_EQ(resource->getCurrentState().error, Error::Cancelled);

  resource->scheduleDownload(Priority::Normal, Order::Append);  // clears the cancellation
  drain();
  EXPECT_EQ(resource->getCurrentState().status, Status::Available);
}

// A cancel and the retry it stops may both land after the retrier queued the retry but before the
// attempt reported TryAgain: the resource still ends cancelled instead of waiting for a retry that
// was already dropped.
TEST_F(SchedulerTest, ACancelBetweenTheRetriersAnswerAndTheReportIsKept) {
  auto retrier = std::make_shared<InterleavingRetrier>();
  // Plays both other threads in one go: first the user's cancel, then the retry loop, whose retry
  // is dropped because of that cancel. After this no retry is left, so a TryAgain status would
  // never be resolved.
  retrier->afterAnswer = [](ISchedulableResource& resource) {
    resource.cancelDownload();
    resource.scheduleRetry();
  };
  makeScheduler(std::make_shared<ResourceValidatorStub>(), retrier);
  downloader->result = IResourceDownloader::GeneralFailure;
  StateRecorder recorder;
  IRemoteResource* resource = schedule(descriptor(UpdatePolicy::Always, false));
  // Subscribed before drain, so the recorder sees the states of the attempt from its start.
  resource->registerEventHandler(&recorder, StateRecorder::everything());
  drain();

  const auto state = resource->getCurrentState();
  EXPECT_EQ(state.status, Status::Error);
  EXPECT_EQ(state.error, Error::Cancelled);
  // The last state reported to subscribers has to be the error as well; one ending on TryAgain
  // would keep them waiting.
  EXPECT_EQ(recorder.states().back().status, Status::Error);
  // One transfer is the failed attempt itself; the dropped retry made none.
  EXPECT_EQ(downloader->transfers, 1);
  // The recorder is a local object and dies before the scheduler, which is a fixture member, so it
  // has to be unsubscribed here.
  resource->unregisterEventHandler(&recorder);
}

// A subscriber waiting for the outcome of a new registration hears it even when it is the same
// status as before.
TEST_F(SchedulerTest, RegisteringAFinishedBundleAgainReportsItsOutcomeAgain) {
  makeScheduler();
  const auto& d = descriptor(UpdatePolicy::Validate, true);
  ResourceDescriptorBundle& bundle = bundles.emplace_back();
  bundle.descriptors.insert(&d);
  StateRecorder recorder;
  IRemoteResource* resource =
      scheduler->registerAutoSchedule(&bundle, Priority::Normal, Order::Append);
  resource->registerEventHandler(&recorder, StateRecorder::everything());
  drain();
  // Registered again only after the first attempt has finished, so this queues a new attempt
  // instead of joining a waiting one.
  scheduler->registerAutoSchedule(&bundle, Priority::Normal, Order::Append);
  drain();
  int available = 0;
  // Adds 1 for each recorded Available state: one from the first drain and one from the second,
  // although the status did not change in between.
  for (const auto& state : recorder.states()) available += state.status == Status::Available;
  EXPECT_EQ(available, 2);
  resource->unregisterEventHandler(&recorder);
}

TEST_F(SchedulerTest, ResultCodesBecomeErrors) {
  // Each result code of the downloader is paired with the error the resource must show.
  const std::vector<std::pair<int, Error>> cases{
      {IResourceDownloader::GeneralFailure, Error::GeneralError},
      {IResourceDownloader::ConnectionLost, Error::InternetConnectionLost},
      {IResourceDownloader::LocalWriteFailed, Error::NoSpaceLeft},
      {IResourceDownloader::Cancelled, Error::Cancelled}};
  makeScheduler();
  for (const auto& [result, error] : cases) {
    // One scheduler serves all the cases; a new descriptor and bundle per round keep the outcome
    // of one from affecting the next.
    downloader->result = result;
    IRemoteResource* resource = schedule(descriptor(UpdatePolicy::Always, false));
    drain();
    const auto state = resource->getCurrentState();
    EXPECT_EQ(state.status, Status::Error) << result;
    EXPECT_EQ(state.error, error) << result;
    EXPECT_EQ(state.networkError.code, Networking::ErrorCode::CONNECTION_FAILURE) << result;
  }
}

// The default limits allow one retry of a general error, so this first failure is not final.
// Nobody polls the retrier here, hence the resource stays in TryAgain, and the failed attempt has
// still traced one DownloadDone and one ExecDone.
TEST_F(SchedulerTest, AFailureThatIsNotFinalIsTryAgain) {
  makeScheduler(std::make_shared<ResourceValidatorStub>(),
                std::make_shared<DownloadRetrier>(DownloadRetrier::Params{}));
  downloader->result = IResourceDownloader::GeneralFailure;
  IRemoteResource* resource = schedule(descriptor(UpdatePolicy::Always, false));
  drain();
  EXPECT_EQ(resource->getCurrentState().status, Status::TryAgain);
  EXPECT_EQ(tracer->count(IEventTracer::Event::DownloadDone), 1);
  EXPECT_EQ(tracer->count(IEventTracer::Event::ExecDone), 1);
}

// A tracer reads the state as it was when the event was traced, not the live one that a worker
// changes meanwhile.
TEST_F(SchedulerTest, ATracedStateIsACopyTheResourceDoesNotChange) {
  auto changing = std::make_shared<StateChangingTracer>();
  makeScheduler(std::make_shared<ResourceValidatorStub>(), std::make_shared<DownloadRetrierStub>(),
                changing);
  IRemoteResource* resource = schedule(descriptor(UpdatePolicy::Always, false));
  drain();
  ASSERT_EQ(resource->getCurrentState().status, Status::Available);
  // Set only after the first drain, since lastProgress is empty until an attempt has run and
  // calling an empty std::function throws.
  changing->changeState = [this] { downloader->lastProgress(50, 100); };

  // Traces ExecScheduled before it returns, which fires the hook; drain is left out so that no
  // attempt changes the state afterwards.
  resource->scheduleDownload(Priority::Normal, Order::Append);
  ASSERT_TRUE(changing->seen);
  // The traced copy keeps the status from before the hook, while the resource itself has moved on
  // to Downloading through the 50 of 100 bytes report.
  EXPECT_EQ(changing->seen->status, Status::Available);
  EXPECT_EQ(resource->getCurrentState().status, Status::Downloading);
}

}  // namespace
}  // namespace Orvane::App::Test
