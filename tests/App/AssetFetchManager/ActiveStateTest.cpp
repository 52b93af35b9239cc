/*
 * Checks how the state of a download is kept, combined over children and reported to subscribers,
 * with no network or files. The tests drive ActiveState objects through their setters and compare
 * what getCurrentState returns or what a StateRecorder has heard. They read both right after the
 * call, without waiting, so they rely on notifications being delivered before a setter returns.
 * One parameterised suite covers how a parent merges its children, one test sets threads against
 * each other, and the last two check the text forms used in logs and traces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "App/AssetFetchManager/EventTracer.h"
#include "App/AssetFetchManager/Impl/ActiveState.h"
#include "App/AssetFetchManager/Impl/Stubs.h"
#include "App/AssetFetchManager/Impl/TaskQueueImmediate.h"
#include "tests/App/AssetFetchManager/StateRecorder.h"

namespace Orvane::App {
namespace {

using Status = IRemoteResource::DownloadStatus;
using Error = IRemoteResource::DownloadError;
using State = IRemoteResource::State;
using Test::StateRecorder;

// The queue and the tracer are handed to each state a test makes, so a parent and its children
// deliver their notifications through the same queue.
class ActiveStateTest : public ::testing::Test {
 protected:
  std::unique_ptr<ActiveState> makeState() {
    return std::make_unique<ActiveState>(IEventTracer::TraceRecord{}, queue, tracer);
  }
  // The recorder's address is the subscriber's key and the callback holds a reference to it, so
  // the recorder must live for as long as the state can still notify.
  void subscribe(ActiveState& state, StateRecorder& recorder,
                 IRemoteResource::NotificationParams params = StateRecorder::everything()) {
    state.addChangeSubscriber(
        &recorder, [&recorder](const State& s) { recorder.onStateChanged(s, nullptr); }, params);
  }

  std::shared_ptr<Core::ITaskQueue> queue = std::make_shared<Core::TaskQueueImmediate>();
  std::shared_ptr<IEventTracer> tracer = std::make_shared<EventTracerStub>();
};

TEST_F(ActiveStateTest, ProgressIsReportedOnlyWhenItRisesByTheStep) {
  auto state = makeState();
  StateRecorder recorder;
  subscribe(*state, recorder);

  state->setProgress(0, 1000);
  state->setProgress(4, 1000);
  state->setProgress(8, 1000);
  state->setProgress(12, 1000);
  state->setProgress(5, 1000);  // a fall is never reported as progress

  const auto states = recorder.states();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].progress, 0);
  EXPECT_DOUBLE_EQ(states[1].progress, 0.012);
}

TEST_F(ActiveStateTest, StatusOutsideTheWantedOnesIsSkippedWithoutDisturbingProgressMemory) {
  auto state = makeState();
  StateRecorder recorder;
  // Wants Downloading alone, with a progress step of 0.1. If the skipped TryAgain were remembered
  // as the last reported status, the following 0.05 would count as a change of status and become
  // the second recorded state instead of 0.15.
  subscribe(*state, recorder, {true, {Status::Downloading}, 0.1});

  state->setProgress(0, 100);
  state->setDownloadError(Status::TryAgain, Error::GeneralError, {});
  state->setProgress(5, 100);   // same status as last reported, rise below the step
  state->setProgress(15, 100);  // rise of 0.15 from the last reported 0

  const auto states = recorder.states();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_DOUBLE_EQ(states[1].progress, 0.15);
}

// A body without a size reports total 0: progress must stay a number, and the bytes still count.
TEST_F(ActiveStateTest, UnknownTotalKeepsProgressFinite) {
  auto state = makeState();
  state->setProgress(0, 1);
  state->setProgress(500, 0);
  State current = state->getCurrentState();
  EXPECT_TRUE(std::isfinite(current.progress));
  EXPECT_EQ(current.progress, 0);
  EXPECT_EQ(current.downloadedBytes, 500u);
  EXPECT_EQ(current.toDebugString(),
            "Status: Downloading, downloadError: , networkError NOT_INITIALIZED, percent 0%");

  state->setProgress(300, 200);  // more than announced
  // 300 of 200 bytes would be 1.5; progress is capped at 1.0.
  EXPECT_EQ(state->getCurrentState().progress, 1.0);
}

// The total of 1 announced by setProgress must give way to the real file size, so that the final
// state is right even when the announced size was not.
TEST_F(ActiveStateTest, AvailableCarriesTheFileSizeAsBothCounts) {
  auto state = makeState();
  state->setProgress(0, 1);
  state->setDownloadAvailable(12345);
  const State current = state->getCurrentState();
  EXPECT_EQ(current.status, Status::Available);
  EXPECT_EQ(current.downloadedBytes, 12345u);
  EXPECT_EQ(current.totalBytes, 12345u);
  EXPECT_EQ(current.progress, 1.0);
}

// Array elements lie at rising addresses, so address order is index order here. The calls are
// recorded from registration onward, so the exact match also shows that addChangeSubscriber itself
// calls nobody.
TEST_F(ActiveStateTest, TwoSubscribersAreCalledInAddressOrderAndARemovedOneNotAtAll) {
  auto state = makeState();
  StateRecorder recorders[3];
  std::vector<StateRecorder*> calls;
  for (auto& recorder : recorders) {
    state->addChangeSubscriber(
        &recorder, [&calls, r = &recorder](const State&) { calls.push_back(r); },
        StateRecorder::everything());
  }
  state->removeChangeSubscriber(&recorders[1]);
  state->checkAllNotifications();
  EXPECT_EQ(calls, (std::vector<StateRecorder*>{&recorders[0], &recorders[2]}));
}

// The children field holds the states the children are driven to; status, error and progress are
// what the parent must then show.
struct CombineCase {
  const char* name;
  std::vector<State> children;
  Status status;
  Error error;
  double progress;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name in its
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const CombineCase& c, std::ostream* os) { *os << c.name; }

// Byte counts and network error keep their defaults, as the test body reads just the three fields
// set here.
State childState(Status status, Error error, double progress) {
  State state;
  state.status = status;
  state.error = error;
  state.progress = progress;
  return state;
}

// The fixture is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class CombineTest : public ActiveStateTest, public ::testing::WithParamInterface<CombineCase> {};

TEST_P(CombineTest, BundleStateCombinesItsChildren) {
  const CombineCase& c = GetParam();
  auto parent = makeState();
  std::vector<std::unique_ptr<ActiveState>> children;
  for (std::size_t i = 0; i < c.children.size(); ++i) {
    children.push_back(makeState());
    // The parent gets a plain pointer while the vector owns the child. When the vector grows it
    // moves the unique_ptrs and not the states, so pointers given out earlier stay valid.
    parent->addChild(children.back().get());
  }
  // The children are driven after they were attached, so the parent has to follow later changes
  // and not just the state found by addChild.
  for (std::size_t i = 0; i < c.children.size(); ++i) {
    const State& s = c.children[i];
    if (s.status == Status::Available) {
      children[i]->setDownloadAvailable(10);
    } else if (s.status == Status::Downloading) {
      // A progress of 0.5 becomes 500 of 1000 bytes. A failing child gets no progress call and so
      // counts as 0 in the parent's mean.
      children[i]->setProgress(static_cast<std::uint64_t>(s.progress * 1000), 1000);
    } else {
      children[i]->setDownloadError(s.status, s.error,
                                    {Networking::ErrorCode::CONNECTION_FAILURE, ""});
    }
  }
  const State combined = parent->getCurrentState();
  EXPECT_EQ(combined.status, c.status);
  EXPECT_EQ(combined.error, c.error);
  EXPECT_DOUBLE_EQ(combined.progress, c.progress);
}

// Progress is the mean of the children, as in (1 + 0.5) / 2 = 0.75 or (0 + 0.5) / 2 = 0.25. In
// these pairs Error outranks TryAgain, TryAgain outranks Downloading, and Downloading outranks
// Available. NoSpaceLeft survives for a single child but turns into GeneralError beside a second
// one. The names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombineTest,
    ::testing::Values(CombineCase{"AvailableAndHalfway",
                                  {childState(Status::Available, Error::None, 1),
                                   childState(Status::Downloading, Error::None, 0.5)},
                                  Status::Downloading,
                                  Error::None,
                                  0.75},
                      CombineCase{"BothAvailable",
                                  {childState(Status::Available, Error::None, 1),
                                   childState(Status::Available, Error::None, 1)},
                                  Status::Available,
                                  Error::None,
                                  1.0},
                      CombineCase{"NoSpaceAmongTwoShowsAsGeneral",
                                  {childState(Status::Available, Error::None, 1),
                                   childState(Status::Error, Error::NoSpaceLeft, 0)},
                                  Status::Error,
                                  Error::GeneralError,
                                  0.5},
                      CombineCase{"OneChildIsCopied",
                                  {childState(Status::Error, Error::NoSpaceLeft, 0)},
                                  Status::Error,
                                  Error::NoSpaceLeft,
                                  0},
                      CombineCase{"CancelledWinsOverConnectionLost",
                                  {childState(Status::TryAgain, Error::InternetConnectionLost, 0),
                                   childState(Status::Error, Error::Cancelled, 0)},
                                  Status::Error,
                                  Error::Cancelled,
                                  0},
                      CombineCase{"TryAgainWinsOverDownloading",
                                  {childState(Status::TryAgain, Error::Corrupted, 0),
                                   childState(Status::Downloading, Error::None, 0.5)},
                                  Status::TryAgain,
                                  Error::Corrupted,
                                  0.25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActiveStateTest, OneChildPassesItsNetworkErrorAndBytes) {
  auto parent = makeState();
  auto child = makeState();
  parent->addChild(child.get());
  child->setProgress(10, 100);
  // The error comes after 10 bytes have arrived and must not reset that count, which the parent
  // then shows as its own.
  child->setDownloadError(Status::Error, Error::NoSpaceLeft,
                          {Networking::ErrorCode::NETWORK_RECEIVE_ERROR, "x"});
  const State combined = parent->getCurrentState();
  EXPECT_EQ(combined.networkError.code, Networking::ErrorCode::NETWORK_RECEIVE_ERROR);
  EXPECT_EQ(combined.downloadedBytes, 10u);
}

// Several threads change one bundle: whatever the interleaving, the last state a subscriber hears
// is the bundle's final state.
TEST_F(ActiveStateTest, ASubscriberNeverEndsOnAStaleState) {
  // A wrong interleaving shows up by chance, so the race is run 50 times with fresh states.
  for (int round = 0; round < 50; ++round) {
    auto bundle = makeState();
    std::vector<std::unique_ptr<ActiveState>> items;
    for (int i = 0; i < 4; ++i) {
      items.push_back(makeState());
      bundle->addChild(items.back().get());
    }
    StateRecorder recorder;
    // The step of 0.0 lets small rises through as well, so that many notifications compete.
    subscribe(*bundle, recorder, StateRecorder::everything(0.0));
    std::vector<std::thread> workers;
    for (auto& item : items) {
      // The lambda refers to an element of items, which is neither resized nor destroyed before
      // the threads are joined.
      workers.emplace_back([&item] {
        for (std::uint64_t done = 0; done <= 1000; done += 50) item->setProgress(done, 1000);
        item->setDownloadAvailable(1000);
      });
    }
    for (auto& worker : workers) worker.join();
    const auto states = recorder.states();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().status, Status::Available) << "round " << round;
    // A notification that carried an older snapshot would show as a fall between two neighbouring
    // Downloading states. Pairs in which the status differs are not compared.
    for (std::size_t i = 1; i < states.size(); ++i) {
      if (states[i].status == states[i - 1].status && states[i].status == Status::Downloading) {
        EXPECT_GE(states[i].progress, states[i - 1].progress) << "round " << round;
      }
    }
  }
}

TEST(RemoteResourceNames, TablesAndOutOfRangeValues) {
  EXPECT_EQ(IRemoteResource::statusToString(Status::None), "");
  EXPECT_EQ(IRemoteResource::statusToString(Status::TryAgain), "TryAgain");
  // A value outside the table must give an empty string and not read past its end; 99 checks the
  // same for the network errors.
  EXPECT_EQ(IRemoteResource::downloadErrorToString(static_cast<Error>(7)), "");
  EXPECT_EQ(IRemoteResource::downloadErrorToString(Error::InternetConnectionLost),
            "InternetConnectionLost");
  EXPECT_EQ(IRemoteResource::networkErrorToString({Networking::ErrorCode::TOO_MANY_REDIRECTS, "m"}),
            "TOO_MANY_REDIRECTS");
  EXPECT_EQ(IRemoteResource::networkErrorToString({Networking::ErrorCode::UNKNOWN_ERROR, ""}),
            "UNKNOWN_ERROR");
  EXPECT_EQ(IRemoteResource::networkErrorToString({static_cast<Networking::ErrorCode>(99), ""}),
            "");
  EXPECT_EQ(IEventTracer::eventName(IEventTracer::Event::ExecDone), "/Exec");
  State state;
  // The percentage is cut off and not rounded: 0.999 shows as 99%, so an unfinished download is
  // not shown as 100%.
  state.progress = 0.999;
  EXPECT_EQ(state.toDebugString(),
            "Status: , downloadError: , networkError NOT_INITIALIZED, percent 99%");
}

TEST(EventTracerLine, NamesTheResourceTheGroupTheStateAndTheEvent) {
  ResourceDescriptor a;
  a.idPrefix = "img";
  a.idSuffix = "a";
  ResourceDescriptor b;
  ResourceDescriptorBundle bundle;
  bundle.descriptors = {&a, &b};
  const ResourceDescriptorBundle empty;
  State state;
  state.status = Status::Downloading;
  state.progress = 0.5;
  // The container decides which of the two pointers comes first, so the expected text is built
  // from its first element instead of assuming that it is a.
  const auto* first = *bundle.descriptors.begin();
  // Null parts are left out of the line, but the space after the event name stays even when the
  // message is empty.
  EXPECT_EQ(EventTracer::line(IEventTracer::Event::Exec, {&a, nullptr, nullptr, ""}),
            "[img/a] Exec ");
  EXPECT_EQ(EventTracer::line(IEventTracer::Event::DownloadDone, {nullptr, &bundle, &state, "x"}),
            "[G: " + first->idPrefix + "/" + first->idSuffix +
                ", ..(1 more)] (Status: Downloading, downloadError: , networkError "
                "NOT_INITIALIZED, percent 50%) /Download x");
  EXPECT_EQ(EventTracer::line(IEventTracer::Event::ExecScheduled, {nullptr, &empty, nullptr, "t"}),
            "[INVALID GROUP] ExecScheduled t");
}

}  // namespace
}  // namespace Orvane::App
