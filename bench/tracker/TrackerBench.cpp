// Event persistence against a plain open/write/rename loop of the same bytes and against SQLite
// inserts in WAL mode, from 1 and 8 threads; draining 10,000 stored events to a loopback server;
// and how long Deinitialize takes with 1,000 queued events and with a server that never answers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Tracking/EventRelay/Impl/IdGenerator.h"
#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"
#include "Tracking/EventRelay/Impl/Storage.h"
#include "Tracking/EventRelay/Tracker.h"
#include "bench/execution/RatioReporter.h"
#include "platform/base/ClockFactory.h"
#include "platform/networking/HttpClient.h"
#include "platform/tracking/IApplicationInfoProvider.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;
using namespace Orvane::Tracking;
using Clock = std::chrono::steady_clock;

// Must divide evenly by the thread counts: 8 threads take 1,000 events each. A remainder would be
// dropped by OnThreads but still counted as processed.
constexpr int kEventsPerRun = 8000;

// A private cache root for one measurement, removed with everything in it.
class ScratchCache {
 public:
  // Points the whole process at the new folder through XDG_CACHE_HOME, so it must be built before
  // the tracker is initialized. mkdtemp replaces the six X in place.
  ScratchCache() {
    std::string pattern = (fs::temp_directory_path() / "relay-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::strerror(errno));
    path_ = pattern;
    ::setenv("XDG_CACHE_HOME", path_.c_str(), 1);
  }
  ~ScratchCache() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // The two middle folders match companyName and productName in Record. BM_DrainToServer depends
  // on this: it fills this folder itself and expects the tracker to send what is there.
  fs::path store() const { return path_ / "Orvane" / "Bench" / "EventsStorage"; }

 private:
  fs::path path_;
};

// Twelve text parameters plus the number, so that stored events can differ while keeping a nearly
// constant size.
Instant::Event SampleEvent(int number) {
  Instant::Event event{"INSTALL_STEP", {}};
  for (const char* key : {"BUILD_NAME", "PRODUCT_KEY", "PRODUCT_NAME", "PRODUCT_VENDOR",
                          "PRODUCT_PACKAGE", "USER_ID", "HUID", "MODULE_NAME", "UNIQUE_ID",
                          "PREVIOUS_EVENT_NAME", "PREVIOUS_EVENT_UNIQUE_ID", "DATE_TIME"}) {
    // For HUID the value is "HUID-value-0123456789abcdef".
    event.params[key] = std::string(key) + "-value-0123456789abcdef";
  }
  event.params["N"] = std::to_string(number);
  return event;
}

// Serialized once and kept for the whole run, so the plain files and the SQLite rows carry the
// bytes of a real event without paying for serialization in each write.
const std::string& SampleText() {
  static const std::string text =
      Instant::JsonEventSerializer(Orvane::Core::Version({1}),
                                   Orvane::Time::ClockFactory::CreateSystemClock())
          .serialize(SampleEvent(0));
  return text;
}

// Runs `work(thread, count)` on `threads` threads sharing kEventsPerRun events.
template <typename Work>
void OnThreads(int threads, Work work) {
  // Each thread gets its own copy of `work`, but what the lambda captured by reference is shared.
  // Joining before the return keeps those references valid. Starting and joining the threads is
  // part of the measured time.
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) running.emplace_back(work, t, kEventsPerRun / threads);
  for (auto& thread : running) thread.join();
}

class SendingOff final : public IApplicationInfoProvider,
                         public IApplicationInfoProvider::ISettings {
 public:
  std::string getModuleName() const override { return "bench"; }
  Orvane::Core::Version getProductVersion() const override { return Orvane::Core::Version({1}); }
  std::string getStatisticsUrl() const override { return "http://127.0.0.1:9/stat"; }
  std::pair<std::string, std::string> getAdditionalHeader() const override { return {}; }
  std::string getCompanyName() const override { return "Orvane"; }
  std::string getProductName() const override { return "Bench"; }
  // One object is both the provider and its settings, so the returned reference lives as long as
  // the provider.
  const IApplicationInfoProvider::ISettings& getSettings() const override { return *this; }
  // Answers true for each key, ignoring the default passed in.
  bool getBool(const std::string&, bool) const override { return true; }
};

// The caller chooses only the URL; the remaining values are fixed, so runs differ only in the
// server they talk to and in the provider a caller may add.
IApplicationTracker::Initializer Record(const std::string& url) {
  IApplicationTracker::Initializer initializer;
  initializer.initializationString = "#USER_ID=bench#PRODUCT_NAME=bench";
  initializer.moduleName = "bench";
  initializer.statisticsUrl = url;
  initializer.productVersion = "1.0";
  initializer.companyName = "Orvane";
  initializer.productName = "Bench";
  return initializer;
}

// TrackEvent on the callers' threads until every event is a file (Deinitialize writes the queue).
void BM_TrackerPersist(benchmark::State& state, int threads) {
  // The tracker is one shared instance, so each iteration must end with Deinitialize before the
  // next one initializes it with a new cache.
  const auto tracker = Instant::Tracker::GetInstance();
  const auto event = SampleEvent(0);
  for (auto _ : state) {
    state.PauseTiming();
    // Held by pointer so that the folder can be removed while timing is paused, rather than at the
    // end of the scope with the clock running.
    auto cache = std::make_unique<ScratchCache>();
    auto initializer = Record("http://127.0.0.1:9/stat");
    initializer.applicationInfoProvider = std::make_shared<SendingOff>();
    if (!tracker->Initialize(initializer)) state.SkipWithError("Initialize failed");
    state.ResumeTiming();
    OnThreads(threads, [&](int, int count) {
      for (int i = 0; i < count; ++i) tracker->TrackEvent(event.name, event.params);
    });
    // Inside the timed part, because TrackEvent may return while its event is still only in
    // memory; stopping the clock earlier would leave those writes out.
    tracker->Deinitialize();
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEventsPerRun);
}

// The store's push alone, from the callers' threads.
void BM_StoragePush(benchmark::State& state, int threads) {
  const auto clock = Orvane::Time::ClockFactory::CreateSystemClock();
  const auto serializer =
      std::make_shared<Instant::JsonEventSerializer>(Orvane::Core::Version({1}), clock);
  const auto event = SampleEvent(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<ScratchCache>();
    // A new store in an empty folder for each iteration, so files of earlier iterations cannot
    // slow it down. All threads push into this one object.
    const auto storage = std::make_shared<Instant::Storage>(
        serializer, std::make_shared<Instant::IdGenerator>(clock), clock, cache->store());
    state.ResumeTiming();
    OnThreads(threads, [&](int, int count) {
      for (int i = 0; i < count; ++i) storage->push(event);
    });
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEventsPerRun);
}

// The floor: open, write, close and rename the same bytes under unique names.
void BM_PlainWriteRename(benchmark::State& state, int threads) {
  // Fetched before the loop so that the first call, which serializes the event, is not timed.
  const std::string& text = SampleText();
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<ScratchCache>();
    const fs::path folder = cache->store();
    fs::create_directories(folder);
    state.ResumeTiming();
    OnThreads(threads, [&](int thread, int count) {
      for (int i = 0; i < count; ++i) {
        // The thread number keeps names apart: thread 3 writes "3-17" while thread 5 writes
        // "5-17", and no rename replaces another thread's file.
        const std::string name =
            (folder / (std::to_string(thread) + "-" + std::to_string(i))).string();
        // The text goes to a temporary name first and gets its final name by rename, so a .json
        // file is complete whenever it can be seen.
        const std::string temporary = name + ".json.tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // An incomplete write would make the floor look faster than it is, so the program ends at
        // once.
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
          std::abort();
        ::close(fd);
        ::rename(temporary.c_str(), (name + ".json").c_str());
      }
    });
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEventsPerRun);
}

// The usual store of analytics libraries: one row per event in a WAL database, one connection per
// thread, each insert its own transaction.
void BM_SqliteWalInsert(benchmark::State& state, int threads) {
  const std::string& text = SampleText();
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<ScratchCache>();
    const std::string file = (cache->path() / "events.db").string();
    sqlite3* setup = nullptr;
    sqlite3_open(file.c_str(), &setup);
    // WAL mode is stored in the database file, so the connections opened later by the threads
    // inherit it. The table must exist before they prepare their inserts.
    sqlite3_exec(setup,
                 "PRAGMA journal_mode=WAL; CREATE TABLE events(id INTEGER PRIMARY KEY, body TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(setup);
    state.ResumeTiming();
    OnThreads(threads, [&](int, int count) {
      // A connection for each thread; opening it and preparing the statement are timed, but happen
      // once per thread and not per event.
      sqlite3* db = nullptr;
      sqlite3_open(file.c_str(), &db);
      // WAL admits one writer at a time. The others wait up to 10 seconds for their turn; without
      // this, sqlite3_step would return SQLITE_BUSY and the check below would abort.
      sqlite3_busy_timeout(db, 10'000);
      // Unlike the journal mode, this belongs to the connection, so each thread sets it. In WAL
      // mode NORMAL syncs at checkpoints and not at each commit.
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO events(body) VALUES(?)", -1, &insert, nullptr);
      for (int i = 0; i < count; ++i) {
        // SQLITE_STATIC makes SQLite use the text without copying it, which needs the bytes to
        // stay unchanged; SampleText keeps them for the whole run.
        sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        // A statement that has been stepped must be reset before it can take a new binding.
        sqlite3_reset(insert);
      }
      // Comes before the close, because sqlite3_close refuses a connection that still has open
      // statements.
      sqlite3_finalize(insert);
      sqlite3_close(db);
    });
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEventsPerRun);
}

// The store object is gone when this returns, so the tracker later meets only the files. Each
// event carries its own index in N.
void StoreEvents(const fs::path& folder, int count) {
  const auto clock = Orvane::Time::ClockFactory::CreateSystemClock();
  const auto storage = std::make_shared<Instant::Storage>(
      std::make_shared<Instant::JsonEventSerializer>(Orvane::Core::Version({1}), clock),
      std::make_shared<Instant::IdGenerator>(clock), clock, folder);
  for (int i = 0; i < count; ++i) storage->push(SampleEvent(i));
}

// 10,000 stored events sent in batches of ten, one request at a time, until the store is empty.
void BM_DrainToServer(benchmark::State& state) {
  constexpr int kStored = 10'000;
  Orvane::Test::LoopbackHttpServer server;
  // Atomic because the server's handler adds to it while the benchmark's thread polls it.
  std::atomic<int> received{0};
  server.setHandler("/stat", [&](const Orvane::Test::RecordedRequest& request) {
    // Counts events rather than requests, so the wait below does not depend on how they are split
    // into batches.
    received += static_cast<int>(nlohmann::json::parse(request.body).at("events").size());
    return Orvane::Test::Reply::text(200, R"({"success":true,"disabled":false})");
  });
  const auto tracker = Instant::Tracker::GetInstance();
  for (auto _ : state) {
    state.PauseTiming();
    ScratchCache cache;
    StoreEvents(cache.store(), kStored);
    // Must happen before Initialize: otherwise the total of 10,000 from the last iteration would
    // end the wait at once.
    received = 0;
    state.ResumeTiming();
    // Initializing the tracker is what sets the sending off. The loop that follows looks once a
    // millisecond and has no time limit, so it ends only when all stored events have arrived.
    tracker->Initialize(Record(server.url("/stat")));
    while (received < kStored) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tracker->Deinitialize();
  }
  state.SetItemsProcessed(state.iterations() * kStored);
}

// The same 1,000 batch bodies posted one after another with the same HTTP client, without a store.
void BM_PostBatchesOnly(benchmark::State& state) {
  Orvane::Test::LoopbackHttpServer server;
  server.setReply("/stat", Orvane::Test::Reply::text(200, R"({"success":true,"disabled":false})"));
  std::string body = R"({"brand":"orvane","cur_time":1,"events":[)";
  // The comma goes before each event except the first, which gives ten events and nine commas, a
  // valid JSON array.
  for (int i = 0; i < 10; ++i) body += (i == 0 ? "" : ",") + SampleText();
  body += R"(],"version":"1.0"})";
  const auto client = Orvane::Networking::createHttpClient();
  for (auto _ : state) {
    // 1,000 posts of ten events are 10,000 events, the same number BM_DrainToServer sends, so the
    // two times can be compared directly.
    for (int i = 0; i < 1000; ++i) {
      client->post(Orvane::Networking::Request(Orvane::Networking::Url(server.url("/stat")),
                                               {{"Content-Type", "application/json"}}),
                   body, Orvane::Networking::Options{});
    }
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
}

// Deinitialize right after 1,000 events were tracked: they are written, then the worker stops.
void BM_DeinitializeWithQueuedEvents(benchmark::State& state) {
  Orvane::Test::LoopbackHttpServer server;
  server.setReply("/stat", Orvane::Test::Reply::text(200, R"({"success":true,"disabled":false})"));
  const auto tracker = Instant::Tracker::GetInstance();
  const auto event = SampleEvent(0);
  for (auto _ : state) {
    state.PauseTiming();
    ScratchCache cache;
    tracker->Initialize(Record(server.url("/stat")));
    // Tracking itself is not timed; the figure covers only what is still to be done when the clock
    // resumes.
    for (int i = 0; i < 1000; ++i) tracker->TrackEvent(event.name, event.params);
    state.ResumeTiming();
    tracker->Deinitialize();
  }
}

// Deinitialize while a request hangs: bounded by that one request's 30-second limit.
void BM_DeinitializeWithStalledServer(benchmark::State& state) {
  Orvane::Test::LoopbackHttpServer server;
  server.setReply("/stat", Orvane::Test::Reply::neverAnswer());
  const auto tracker = Instant::Tracker::GetInstance();
  for (auto _ : state) {
    state.PauseTiming();
    ScratchCache cache;
    tracker->Initialize(Record(server.url("/stat")));
    tracker->TrackEvent("Stalled", {});
    // Makes sure the request has reached the server before timing starts. Without it Deinitialize
    // could run before anything was sent and measure no stall at all.
    server.waitForRequests("/stat", 1, std::chrono::seconds(30));
    state.ResumeTiming();
    tracker->Deinitialize();
    state.PauseTiming();
    // A recorded request would satisfy the wait of a following iteration before its own request
    // had arrived.
    server.clearRequests();
    state.ResumeTiming();
  }
}

// Registers a function for 1 and 8 threads under names such as BM_StoragePush/threads8, which main
// uses for its pairs. Real time is needed because the work runs on other threads, whose CPU time
// the default measure does not count. The last statement has no semicolon; the line using the
// macro supplies it.
#define ORVANE_PER_THREADS(function)       \
  BENCHMARK_CAPTURE(function, threads1, 1) \
      ->Iterations(3)                      \
      ->UseRealTime()                      \
      ->Unit(benchmark::kMillisecond);     \
  BENCHMARK_CAPTURE(function, threads8, 8) \
      ->Iterations(3)                      \
      ->UseRealTime()                      \
      ->Unit(benchmark::kMillisecond)
ORVANE_PER_THREADS(BM_TrackerPersist);
ORVANE_PER_THREADS(BM_StoragePush);
ORVANE_PER_THREADS(BM_PlainWriteRename);
ORVANE_PER_THREADS(BM_SqliteWalInsert);
BENCHMARK(BM_DrainToServer)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostBatchesOnly)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeinitializeWithQueuedEvents)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// A single iteration, since each one can last as long as the request limit of 30 seconds.
BENCHMARK(BM_DeinitializeWithStalledServer)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The tracker is set against both the plain files and SQLite, the bare store against the plain
// files only, and draining against posting the same number of events. The two Deinitialize
// benchmarks have no peer and appear in no pair.
int main(int argc, char** argv) {
  return Orvane::Bench::RunWithRatios(
      argc, argv,
      {{"BM_TrackerPersist/threads1", "BM_PlainWriteRename/threads1"},
       {"BM_TrackerPersist/threads8", "BM_PlainWriteRename/threads8"},
       {"BM_StoragePush/threads1", "BM_PlainWriteRename/threads1"},
       {"BM_StoragePush/threads8", "BM_PlainWriteRename/threads8"},
       {"BM_TrackerPersist/threads1", "BM_SqliteWalInsert/threads1"},
       {"BM_TrackerPersist/threads8", "BM_SqliteWalInsert/threads8"},
       {"BM_DrainToServer", "BM_PostBatchesOnly"}});
}
