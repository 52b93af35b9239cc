/*
 * Exercises Storage on a real folder under a temporary cache root, with a fake clock and a
 * captured log. Events get there through push(), or the helpers plant files with a chosen name,
 * content and write time; the tests then call pop() or trim() and compare what is left in the
 * folder. A batch from pop() holds its files until it is committed or destroyed. StorageWriteTest
 * repeats its tests for both ways of writing. Tests that lower the file size limit push in a
 * forked child, and the parent judges what that child left on disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "Tracking/EventRelay/Impl/IdGenerator.h"
#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"
#include "Tracking/EventRelay/Impl/Storage.h"
#include "tests/Tracking/EventRelay/TestDoubles.h"
#include "tests/support/CleanerStrike.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Tracking::Instant {
namespace {

namespace fs = std::filesystem;
// Start of the fake clock. Write times are set relative to it, so ages are exact to the second. A
// file planted without SetLastWriteTime() carries the machine's own time, which is later than
// this.
constexpr std::int64_t kNow = 1'700'000'000;

// Hands out the given stems in turn, then numbers counting up from 1000.
class StemSequence final : public IIdGenerator {
 public:
  explicit StemSequence(std::vector<std::string> stems) : stems_(std::move(stems)) {}
  std::string generate() const override {
    std::lock_guard lock(mutex_);
    // next_ goes on counting past the given stems, so after two of them the first number is
    // "1002".
    return next_ < stems_.size() ? stems_[next_++] : std::to_string(1000 + next_++);
  }

 private:
  // generate() is const but moves next_ on, hence the mutable members; the lock lets several
  // threads draw from one sequence.
  mutable std::mutex mutex_;
  std::vector<std::string> stems_;
  mutable std::size_t next_ = 0;
};

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream input(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// Replaces what the file held and writes under the final name at once. The stream is a temporary,
// so the file is closed when this returns.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// ASSERT_EQ needs a function returning void and leaves just this helper: the test is marked as
// failed, but the caller runs on.
void SetLastWriteTime(const fs::path& path, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Lists entries of every kind, folders and links included. The set is sorted, so comparisons do
// not depend on the order the directory gives. A missing folder throws.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class StorageTest : public ::testing::Test {
 protected:
  // Without ids the store gets the real IdGenerator on the fake clock. A second call in the same
  // test opens another store on the same folder.
  std::shared_ptr<Storage> makeStorage(std::shared_ptr<IIdGenerator> ids = nullptr,
                                       StorageBounds bounds = {}, bool unnamedFiles = true) {
    if (!ids) ids = std::make_shared<IdGenerator>(clock);
    return std::make_shared<Storage>(serializer, ids, clock, folder, bounds, unnamedFiles);
  }

  // A stored event file as a writer of any process leaves it.
  fs::path storeFile(const std::string& stem, std::int64_t lastWriteTime = kNow) {
    const fs::path path = folder / (stem + ".json");
    WriteFile(path, serializer->serialize(Testing::SendableEvent(stem)));
    // Has to come after the write, which would set the time to the machine's own again.
    SetLastWriteTime(path, lastWriteTime);
    return path;
  }

  // The order of these members matters, since they are built from top to bottom: folder asks
  // environment for its path, and serializer takes clock. The environment is destroyed last.
  Orvane::Test::TempEnvironment environment;
  Orvane::Test::LogCapture log;
  fs::path folder = environment.cacheHome() / "Orvane" / "Product" / "EventsStorage";
  std::shared_ptr<Testing::FakeClock> clock = std::make_shared<Testing::FakeClock>(kNow);
  std::shared_ptr<JsonEventSerializer> serializer =
      std::make_shared<JsonEventSerializer>(Core::Version({1}), clock);
};

TEST_F(StorageTest, FolderUnderTheCacheRootIsPrivate) {
  // This constructor works the path out from two names and the cache root, so the result has to
  // match the fixture's folder.
  const auto storage = std::make_shared<Storage>(serializer, "Orvane", "Product",
                                                 std::make_shared<IdGenerator>(clock), clock);
  EXPECT_EQ(storage->getDirectory(), folder);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  // Thirty days in seconds: 30 * 86'400 = 2'592'000.
  EXPECT_EQ(storage->getEventStorageTime(), 2'592'000);
}

// Both ways of writing: an unnamed file that is then named, and a named temporary file renamed.
class StorageWriteTest : public StorageTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::shared_ptr<Storage> makeWriter(std::shared_ptr<IIdGenerator> ids = nullptr) {
    return makeStorage(std::move(ids), {}, GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(Ways, StorageWriteTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Unnamed" : "NamedTemporary");
});

TEST_P(StorageWriteTest, PushWritesOnePrivateFileHoldingTheEventText) {
  const auto storage = makeWriter();
  const Event event = Testing::SendableEvent("Pushed");
  storage->push(event);
  const auto names = Names(folder);
  ASSERT_EQ(names.size(), 1u);
  const fs::path file = folder / *names.begin();
  // Digits and ".json" alone, so a temporary file left behind under "*.json.tmp" would fail here.
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(\d+\.json)"))) << file;
  EXPECT_EQ(ReadFile(file), serializer->serialize(event));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(StorageTest, PopHandsEachFileOutOnceUntilReleasedOrCommitted) {
  const auto storage = makeStorage();
  // Stems run from "10" to "124", 25 in all, so three batches of up to ten hold 10, 10 and 5
  // files.
  for (int i = 0; i < 25; ++i) storeFile("1" + std::to_string(i));
  auto first = storage->pop(10);
  auto second = storage->pop(10);
  auto third = storage->pop(10);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->get().size(), 10u);
  EXPECT_EQ(second->get().size(), 10u);
  EXPECT_EQ(third->get().size(), 5u);
  std::set<std::string> all(first->get().begin(), first->get().end());
  all.insert(second->get().begin(), second->get().end());
  all.insert(third->get().begin(), third->get().end());
  EXPECT_EQ(all.size(), 25u);
  // With all files held by living batches, pop() gives an empty batch and not null; null is kept
  // for a folder that cannot be used.
  EXPECT_TRUE(storage->pop(10)->get().empty());

  // Copied first, because reset() destroys the batch. Dropping it uncommitted gives its ten files
  // back, and the next pop() must return exactly those.
  const auto released = first->get();
  first.reset();
  auto again = storage->pop(10);
  EXPECT_EQ(std::set<std::string>(again->get().begin(), again->get().end()),
            std::set<std::string>(released.begin(), released.end()));

  // Committing is what deletes the files. The ten released ones go through "again", so the folder
  // ends up empty.
  EXPECT_TRUE(second->commit());
  EXPECT_TRUE(third->commit());
  EXPECT_TRUE(again->commit());
  EXPECT_TRUE(fs::is_empty(folder));
}

// The age is in seconds and is subtracted from kNow, so a negative one puts the write time ahead
// of the clock.
struct ExpiryCase {
  const char* name;
  std::int64_t age;
  bool handedOut;
};

void PrintTo(const ExpiryCase& value, std::ostream* out) { *out << value.name; }

class ExpiryTest : public StorageTest, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(ExpiryTest, FilesOlderThanThirtyDaysAreDeleted) {
  const auto storage = makeStorage();
  const fs::path file = storeFile("5", kNow - GetParam().age);
  EXPECT_EQ(storage->pop(10)->get().size(), GetParam().handedOut ? 1u : 0u);
  EXPECT_EQ(fs::exists(file), GetParam().handedOut);
}

// Uses the same table as the pop() test, so both paths must agree on which files have expired.
TEST_P(ExpiryTest, TrimDeletesTheSameFilesWithoutSending) {
  const auto storage = makeStorage();
  const fs::path file = storeFile("5", kNow - GetParam().age);
  storage->trim();
  EXPECT_EQ(fs::exists(file), GetParam().handedOut);
}

// The limit itself still counts as young enough: 2'592'000 seconds stays, and 2'592'001 (a write
// time of 1'697'407'999) goes. A file dated one day ahead is kept, as a clock set back must not
// cost events.
INSTANTIATE_TEST_SUITE_P(Cases, ExpiryTest,
                         ::testing::Values(ExpiryCase{"ExactlyThirtyDays", 2'592'000, true},
                                           ExpiryCase{"OneSecondMore", 2'592'001, false},
                                           ExpiryCase{"WrittenInTheFuture", -86'400, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageTest, OnlyWholeEventFilesAreHandedOut) {
  const auto storage = makeStorage();
  WriteFile(folder / "1.json.tmp", serializer->serialize(Testing::SendableEvent("Half")));
  WriteFile(folder / "2.json", "");
  fs::create_directory(folder / "3.json");
  WriteFile(folder / "orvane_statistics", "");
  // The link's target holds a valid event, so the content cannot be why it is left out: the link
  // itself must be refused.
  WriteFile(environment.root() / "secret", serializer->serialize(Testing::SendableEvent("S")));
  fs::create_symlink(environment.root() / "secret", folder / "4.json");
  // Opening a FIFO for reading blocks until a writer comes, unless it is opened non-blocking. A
  // pop() that opened it plainly would hang the test here.
  ASSERT_EQ(::mkfifo((folder / "5.json").c_str(), 0600), 0);
  EXPECT_TRUE(storage->pop(10)->get().empty());
  // An empty file is passed over but not deleted by pop().
  EXPECT_TRUE(fs::exists(folder / "2.json"));
}

TEST_P(StorageWriteTest, ARemovedFolderIsMadeAgainByTheNextUse) {
  const auto storage = makeWriter();
  // The folder is removed before each of the three uses, so pop(), trim() and push() must each
  // make it again by themselves and not rely on one of the others having run.
  fs::remove_all(environment.cacheHome() / "Orvane");
  const auto popped = storage->pop(10);
  ASSERT_NE(popped, nullptr);
  EXPECT_TRUE(popped->get().empty());
  EXPECT_TRUE(fs::is_directory(folder));
  fs::remove_all(environment.cacheHome() / "Orvane");
  storage->trim();
  EXPECT_TRUE(fs::is_directory(folder));
  fs::remove_all(environment.cacheHome() / "Orvane");
  storage->push(Testing::SendableEvent("AfterCleaner"));
  EXPECT_EQ(storage->pop(10)->get().size(), 1u);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
}

// A cleaner's removal still under way when the store holds the folder again: the folder is gone
// before the write and again before its retry. The store holds it anew until it stays.
TEST_P(StorageWriteTest, AFolderRemovedBeforeTheWriteAndItsRetryKeepsTheEvent) {
  Testing::CleanerAtHold cleaner(folder, environment.cacheHome() / "Orvane");
  const auto storage =
      std::make_shared<Storage>(serializer, std::make_shared<IdGenerator>(clock), clock,
                                cleaner.folder(), StorageBounds{}, GetParam());
  // Removing the folder now makes push() take hold of it anew; the cleaner then strikes at the
  // next two holds. A count of exactly 2 together with a stored file means that a later hold
  // lasted.
  fs::remove_all(environment.cacheHome() / "Orvane");
  cleaner.strikeNext(2);
  const Event event = Testing::SendableEvent("Kept");
  storage->push(event);
  EXPECT_EQ(cleaner.struck(), 2);
  const auto names = Names(folder);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(ReadFile(folder / *names.begin()), serializer->serialize(event));
  EXPECT_TRUE(log.lines().empty());
}

// A folder removed again at every hold is no passing race: the store stops after a few holds and
// reports the lost event.
TEST_F(StorageTest, AFolderRemovedAtEveryHoldLosesTheEventAfterAFewTries) {
  Testing::CleanerAtHold cleaner(folder, environment.cacheHome() / "Orvane");
  const auto storage = std::make_shared<Storage>(serializer, std::make_shared<IdGenerator>(clock),
                                                 clock, cleaner.folder());
  fs::remove_all(environment.cacheHome() / "Orvane");
  // Far more strikes than the store is expected to try, so a count between 1 and 1000 shows that
  // the store gave up and not that the cleaner ran out.
  cleaner.strikeNext(1000);
  storage->push(Testing::SendableEvent("Lost"));
  EXPECT_GT(cleaner.struck(), 1);
  EXPECT_LT(cleaner.struck(), 1000);
  EXPECT_EQ(log.linesContaining("TrackException File error EventRelay in Storage::push").size(),
            1u);
}

// A cleaner removing the store's folders while they are made again is a passing race that costs
// neither the event nor the warning a lasting refusal gets later.
TEST_F(StorageTest, ARaceWhileTheFolderIsMadeIsNoRefusalAndALaterFileIsOne) {
  const auto storage = makeStorage();
  fs::remove_all(environment.cacheHome() / "Orvane");
  {
    // The block ends the strike before the second half of the test, where a plain file causes the
    // refusal.
    Orvane::Test::CleanerStrike strike("EventsStorage", environment.cacheHome() / "Orvane",
                                       Orvane::Test::CleanerStrike::When::BeforeMaking);
    storage->push(Testing::SendableEvent("DuringTheRace"));
    EXPECT_EQ(strike.struck(), 1);
  }
  EXPECT_EQ(Names(folder).size(), 1u);
  EXPECT_TRUE(log.lines().empty());

  fs::remove_all(folder);
  WriteFile(folder, "a file where the folder should be");
  storage->push(Testing::SendableEvent("Lost"));
  storage->push(Testing::SendableEvent("LostToo"));
  // One line for two lost events, and it is the first of the test: the race before it neither
  // logged anything nor used up the warning.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("Not using the folder \"" + folder.string() + "\""));
  EXPECT_TRUE(log.contains("EventsStorage\" is no folder"));
}

// A folder that cannot be made (a file in its place) keeps no event and is named in one warning,
// however often the store is used.
TEST_P(StorageWriteTest, AnImpossibleFolderIsOneWarningNotThrown) {
  // The parent must exist or WriteFile() would quietly write nothing, and the store could then
  // make the folder after all.
  fs::create_directories(folder.parent_path());
  WriteFile(folder, "a file where the folder should be");
  const auto storage = makeWriter();
  for (int use = 0; use < 3; ++use) {
    EXPECT_NO_THROW(storage->push(Testing::SendableEvent("Lost")));
    // Null here tells an unusable folder from one that merely has nothing to hand out.
    EXPECT_EQ(storage->pop(10), nullptr);
    EXPECT_NO_THROW(storage->trim());
  }
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines().front().rfind("W ", 0), 0u);
  EXPECT_TRUE(log.contains("Not using the folder \"" + folder.string() + "\""));
  EXPECT_EQ(ReadFile(folder), "a file where the folder should be");
}

TEST_P(StorageWriteTest, ATakenNameIsNeverOverwritten) {
  const auto storage =
      makeWriter(std::make_shared<StemSequence>(std::vector<std::string>{"7", "7", "8", "9"}));
  const Event first = Testing::SendableEvent("First");
  const Event second = Testing::SendableEvent("Second");
  WriteFile(folder / "8.json", "another writer's event");
  storage->push(first);
  storage->push(second);
  EXPECT_EQ(Names(folder), (std::set<std::string>{"7.json", "8.json", "9.json"}));
  EXPECT_EQ(ReadFile(folder / "7.json"), serializer->serialize(first));
  EXPECT_EQ(ReadFile(folder / "8.json"), "another writer's event");
  EXPECT_EQ(ReadFile(folder / "9.json"), serializer->serialize(second));
}

TEST_F(StorageTest, ATemporaryNameInUseIsSkipped) {
  const auto storage =
      makeStorage(std::make_shared<StemSequence>(std::vector<std::string>{"8", "9"}), {}, false);
  WriteFile(folder / "8.json.tmp", "another writer is here");
  storage->push(Testing::SendableEvent("Mine"));
  EXPECT_EQ(Names(folder), (std::set<std::string>{"8.json.tmp", "9.json"}));
  EXPECT_EQ(ReadFile(folder / "8.json.tmp"), "another writer is here");
}

TEST_F(StorageTest, DestructionLeavesOtherWritersTemporaryFiles) {
  makeStorage()->push(Testing::SendableEvent("Mine"));
  WriteFile(folder / "123.json.tmp", "being written by another process");
  // Builds a store on the folder and destroys it at once; neither step may sweep up temporary
  // files it did not create.
  makeStorage().reset();
  EXPECT_TRUE(fs::exists(folder / "123.json.tmp"));
}

TEST_F(StorageTest, TrimKeepsTheStoreWithinItsBounds) {
  const auto storage = makeStorage(nullptr, StorageBounds{3, 1024 * 1024});
  // Write times run from kNow - 100 for "10" to kNow - 96 for "14". With room for three files the
  // two oldest, "10" and "11", are deleted.
  for (int i = 0; i < 5; ++i) storeFile(std::to_string(10 + i), kNow - 100 + i);
  WriteFile(folder / "1.json.tmp", "left by a writer that died");
  // Two hours old, so it is taken as abandoned. The next temporary file keeps its recent write
  // time and must stay.
  SetLastWriteTime(folder / "1.json.tmp", kNow - 7200);
  WriteFile(folder / "2.json.tmp", "being written");
  EXPECT_EQ(storage->trim(), 0u);
  EXPECT_EQ(Names(folder), (std::set<std::string>{"12.json", "13.json", "14.json", "2.json.tmp"}));
  fs::remove(folder / "12.json");
  // The result is the room left, counted in events: 3 allowed minus the 2 that remain gives 1. The
  // temporary file still in the folder is not counted.
  EXPECT_EQ(storage->trim(), 1u);
}

// A file no batch would ever carry, left in the store by something other than an event writer.
struct StrayCase {
  const char* name;
  std::string content;
};

void PrintTo(const StrayCase& value, std::ostream* out) { *out << value.name; }

class TrimStrayTest : public StorageTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(TrimStrayTest, FilesThatCannotBeSentGoBeforeAnyEvent) {
  const auto storage = makeStorage(nullptr, StorageBounds{3, 64 * 1024});
  for (int i = 0; i < 3; ++i) storeFile(std::to_string(10 + i), kNow - 100 + i);
  // Makes four files where three are allowed, and this one has the newest write time. Deleting by
  // age alone would cost "10.json", so trim() has to find the file that cannot be sent first.
  WriteFile(folder / "99.json", GetParam().content);
  EXPECT_EQ(storage->trim(), 0u);
  EXPECT_EQ(Names(folder), (std::set<std::string>{"10.json", "11.json", "12.json"}));
  EXPECT_TRUE(log.contains("/99.json\" cannot be sent; removed"));
  EXPECT_EQ(storage->pop(10)->get().size(), 3u);
}

// TooLarge is one byte over the limit. NestedTooDeep has about 400'000 bytes, well below the limit
// for one file, so it must be refused for its depth; a parser that recurses at each level could
// exhaust the stack on it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimStrayTest,
    ::testing::Values(StrayCase{"TooLarge", std::string(Storage::kMaxEventFileSize + 1, 'x')},
                      StrayCase{"NotJson", "{\"name\":"},
                      StrayCase{"NotAnEvent", R"({"name":"X","params":{"PRODUCT_NAME":"P"}})"},
                      StrayCase{"NestedTooDeep",
                                R"({"name":)" + std::string(200'000, '[') +
                                    std::string(200'000, ']') +
                                    R"(,"params":{"HUID":"h","PRODUCT_NAME":"p"}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries under an event's name that are not files: nothing ever writes or reads them, so they
// would stay for ever. Opening the FIFO would block the trim.
TEST_F(StorageTest, TrimUnlinksWhatIsNeitherAFileNorAFolderWithoutOpeningIt) {
  const auto storage = makeStorage();
  storeFile("10");
  ASSERT_EQ(::mkfifo((folder / "11.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "12.json.tmp").c_str(), 0600), 0);
  WriteFile(environment.root() / "target", "a file the link points to");
  fs::create_symlink(environment.root() / "target", folder / "13.json");
  fs::create_directory(folder / "14.json");
  ASSERT_EQ(::mkfifo((folder / "other").c_str(), 0600), 0);

  storage->trim();
  // The two FIFOs and the link with an event's name are gone. A folder stays even under such a
  // name, and so does "other", whose name is not one the store uses. Removing the link must not
  // touch its target.
  EXPECT_EQ(Names(folder), (std::set<std::string>{"10.json", "14.json", "other"}));
  EXPECT_EQ(ReadFile(environment.root() / "target"), "a file the link points to");
  EXPECT_TRUE(log.contains("/11.json\" is not a file; removed"));
}

TEST_F(StorageTest, EventFilesLargerThanTheBoundAreNeitherWrittenNorRead) {
  const auto storage = makeStorage();
  Event big = Testing::SendableEvent("Big");
  // The payload alone fills the limit, so with the name and the other fields the text is bound to
  // exceed it.
  big.params["payload"] = std::string(Storage::kMaxEventFileSize, 'x');
  storage->push(big);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(log.contains("Event Big not stored: its "));

  storeFile("10");
  // One byte over the limit, and planted directly because push() would refuse it. Here pop()
  // deletes the file, so it cannot take up room for good.
  WriteFile(folder / "11.json", std::string(Storage::kMaxEventFileSize + 1, ' '));
  EXPECT_EQ(storage->pop(10)->get().size(), 1u);
  EXPECT_EQ(Names(folder), std::set<std::string>{"10.json"});
  EXPECT_TRUE(log.contains("/11.json\" is larger than 1048576 bytes; removed"));
}

// A write that fails half-way (the file size limit) publishes nothing.
TEST_P(StorageWriteTest, AFailedWriteLeavesNoFile) {
  const auto storage = makeWriter();
  Event big = Testing::SendableEvent("Big");
  big.params["payload"] = std::string(4096, 'x');
  // The size limit holds for a whole process, so it is lowered in a child to spare the test
  // runner's own output.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A write past 100 bytes raises SIGXFSZ, which would kill the child. With the signal ignored
    // the write fails with EFBIG instead, and that is the error push() has to handle.
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    storage->push(big);
    // Skips destructors and exit handlers. A normal exit could let the child delete the temporary
    // folder that the parent still has to inspect.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that crashed before writing would leave an empty folder as well, so its clean end is
  // checked first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::is_empty(folder));
}

// Writes that fail for lack of room (here the file size limit) drop their events with one warning
// for the whole spell, and one line once writes work again; never an error per event.
TEST_P(StorageWriteTest, NoRoomIsOneWarningAndOneLineWhenWritesWorkAgain) {
  constexpr int kRefused = 50;
  const auto storage = makeWriter();
  Event big = Testing::SendableEvent("Big");
  big.params["payload"] = std::string(4096, 'x');
  const fs::path childLog = environment.root() / "child.log";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered. A process may raise it again up to its hard limit without
    // privileges, which the last push below depends on.
    rlimit limit{100, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < kRefused; ++i) storage->push(big);
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    storage->push(big);
    {
      // The captured lines live in the child's memory and would be lost with it, so they go to the
      // parent in a file. The limit is already lifted, and the inner block closes the stream, as
      // _exit() would not flush it.
      std::ofstream out(childLog);
      for (const auto& line : log.lines()) out << line << "\n";
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> lines;
  std::ifstream in(childLog);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 51 pushes, two lines: the first refusal logs the warning, the other 49 are silent, and the
  // push that succeeds reports all 50.
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "W Event store \"" + folder.string() +
                          "\" has no room: events are dropped until they can be written again "
                          "(File too large)");
  EXPECT_EQ(lines[1], "I Event store \"" + folder.string() + "\" takes events again; " +
                          std::to_string(kRefused) + " were dropped for lack of room");
  EXPECT_EQ(Names(folder).size(), 1u);
}

TEST(IdGeneratorTest, StemsAreClockDigitsRandomDigitsAndACounter) {
  const auto clock = std::make_shared<Testing::FakeClock>(0);
  clock->setCount(1'700'000'000'123'456);
  // The count has 16 digits and the stem keeps the last twelve, "000000123456". At least four
  // digits follow, the first of them not zero.
  EXPECT_TRUE(
      std::regex_match(IdGenerator(clock).generate(), std::regex(R"(000000123456[1-9]\d\d\d+)")));
  clock->setCount(7);
  // A count of 7 is too short to give twelve digits. The stem must then start with a digit other
  // than zero, so it is not padded.
  EXPECT_TRUE(std::regex_match(IdGenerator(clock).generate(), std::regex(R"([1-9]\d\d\d+)")));
}

TEST(IdGeneratorTest, StemsAreUniqueAcrossThreadsAndGenerators) {
  // This clock stands still, so its digits are the same in all 4 * 10'000 stems, and the rest of
  // the stem alone has to keep them apart.
  const auto clock = std::make_shared<Testing::FakeClock>(kNow);
  std::vector<std::vector<std::string>> stems(4);
  std::vector<std::thread> threads;
  for (auto& mine : stems) {
    // Threads write to separate vectors and need no lock. The outer vector has its full size
    // beforehand, so the captured references stay valid.
    threads.emplace_back([&mine, clock] {
      const IdGenerator generator(clock);
      for (int i = 0; i < 10'000; ++i) mine.push_back(generator.generate());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& mine : stems) all.insert(mine.begin(), mine.end());
  EXPECT_EQ(all.size(), 40'000u);
}

}  // namespace
}  // namespace Orvane::Tracking::Instant
