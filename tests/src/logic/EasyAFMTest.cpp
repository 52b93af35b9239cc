/*
 * Runs the real download adapter against an HTTP server on this machine and checks the events it
 * posts, the files it leaves and the requests it makes. Collector owns an event loop on a second
 * thread and appends each download event to one guarded list; the test thread blocks on that list
 * until the event it needs has come. A test therefore sets the server's reply, calls download,
 * waits for an outcome, and then looks at disk, log and request counts. The adapter has to be
 * destroyed before the loop it posts to, which the fixture's member order ensures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Hash.h"
#include "src/logic/logic/EasyAFM.h"
#include "src/logic/logic/Events.h"
#include "src/utils/TempDir.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ReplyGate.h"

namespace Orvane {
namespace {

using Test::kEventuallyDeadline;
using Test::LoopbackHttpServer;
using Test::Reply;
using Test::Watched;

// Eight bytes of PNG signature and twelve of filler. The length is given explicitly and has to
// follow a change of the text.
const std::string kPng("\x89PNG\r\n\x1a\n-image-bytes", 20);
// Begins the way the adapter expects of a disk image; a case below differs from it in the digit
// after "BZh1" and its neighbour's place, and is rejected.
const std::string kImage = "BZh11AY&SY-product-image-bytes";

// One event the adapter posted.
struct Seen {
  std::string kind;
  DownloadItem item;
};

// Runs an event loop on a thread of its own and records the four download events.
class Collector {
 public:
  // The handlers are registered before the thread starts, so no event is handled without being
  // recorded and registration never races with the running loop.
  Collector() {
    record<StartDownload>("start");
    record<UpdateProgressDownload>("progress");
    record<FinishDownload>("finish");
    record<FailDownload>("fail");
    thread_ = std::thread([this] { loop_->run(); });
  }
  // Stopping comes first, since the join would otherwise wait for a loop that never returns. The
  // join must happen before the members go, because the handlers use them and a thread still
  // joinable at its destruction ends the process.
  ~Collector() {
    loop_->stop();
    thread_.join();
  }

  std::shared_ptr<EventLoop> loop() const { return loop_; }

  // Waits until an event of `kind` for `id` has come; a copy of the first such event.
  Seen waitFor(const std::string& kind, const std::string& id) {
    const bool came = seen_.waitUntil(
        [&](const std::vector<Seen>& seen) { return !Matching(seen, kind, id).empty(); });
    EXPECT_TRUE(came) << "no " << kind << " event for " << id;
    // Read again after the wait, which reports only whether the condition held. The list can have
    // grown since, but the first match stays the same.
    const std::vector<Seen> found = Matching(seen_.get(), kind, id);
    return found.empty() ? Seen{} : found.front();
  }

  // Waits until `count` events of `kind` for `id` have come; those events.
  std::vector<Seen> waitForCount(const std::string& kind, const std::string& id,
                                 std::size_t count) {
    const bool came = seen_.waitUntil(
        [&](const std::vector<Seen>& seen) { return Matching(seen, kind, id).size() >= count; });
    EXPECT_TRUE(came) << "fewer than " << count << " " << kind << " events for " << id;
    return Matching(seen_.get(), kind, id);
  }

  // Waits until any event for `id` has come; a copy of the first.
  Seen waitForAny(const std::string& id) {
    const auto forId = [&](const std::vector<Seen>& seen) {
      return std::find_if(seen.begin(), seen.end(),
                          [&](const Seen& one) { return one.item.id == id; });
    };
    const bool came =
        seen_.waitUntil([&](const std::vector<Seen>& seen) { return forId(seen) != seen.end(); });
    EXPECT_TRUE(came) << "no event for " << id;
    // The copy is held in a variable because the iterator found next points into it; searching a
    // temporary would leave that iterator dangling.
    const std::vector<Seen> seen = seen_.get();
    const auto found = forId(seen);
    return found == seen.end() ? Seen{} : *found;
  }

  // The kinds of the events for `id`, in order.
  std::vector<std::string> kinds(const std::string& id) const {
    std::vector<std::string> kinds;
    for (const auto& seen : seen_.get()) {
      if (seen.item.id == id) kinds.push_back(seen.kind);
    }
    return kinds;
  }

  std::vector<Seen> all() const { return seen_.get(); }

 private:
  // The events of `kind` for `id` among `seen`, in order.
  static std::vector<Seen> Matching(const std::vector<Seen>& seen, const std::string& kind,
                                    const std::string& id) {
    std::vector<Seen> found;
    for (const auto& one : seen) {
      if (one.kind == kind && one.item.id == id) found.push_back(one);
    }
    return found;
  }

  // The handler outlives this call and so keeps its own copy of the kind. It runs on the loop's
  // thread while tests read from theirs, which is why the list is touched through Watched alone.
  template <class T>
  void record(const std::string& kind) {
    loop_->on<T>([this, kind](const T& event) {
      seen_.change([&](std::vector<Seen>& seen) { seen.push_back({kind, event.item}); });
    });
  }

  std::shared_ptr<EventLoop> loop_ = std::make_shared<EventLoop>();
  Watched<std::vector<Seen>> seen_;
  std::thread thread_;
};

class EasyAFMTest : public ::testing::Test {
 protected:
  // Cuts two of the adapter's waits to a millisecond, so that tests that run through repeated
  // attempts finish quickly.
  static EasyAFM::Options FastRetries() {
    EasyAFM::Options options;
    options.slowPacingWait = std::chrono::milliseconds(1);
    options.verySlowPacingWait = std::chrono::milliseconds(1);
    return options;
  }

  // Destinations lie directly in this folder, and it may not exist yet when a test starts.
  void SetUp() override { boost::filesystem::create_directories(Util::GetTempDir()); }

  // The source line of the running test is part of the name, so tests that use the same name get
  // different files. Within one test the same name gives the same path, and expectations can
  // simply ask again instead of keeping it.
  boost::filesystem::path Destination(const std::string& name) const {
    return Util::GetTempDir() /
           (name + "-" +
            std::to_string(::testing::UnitTest::GetInstance()->current_test_info()->line()));
  }

  // Members are built from the top down and destroyed from the bottom up. The adapter needs the
  // loop of events_ when it is built, and on the way out it goes first, while the loop and the
  // server still exist.
  Orvane::Test::LogCapture log_;
  LoopbackHttpServer server_;
  Collector events_;
  std::unique_ptr<EasyAFM> adapter_ = std::make_unique<EasyAFM>(events_.loop(), FastRetries());
};

// A failed case with status Available means that the transfer succeeded and the content was
// rejected; Error means that the transfer itself failed.
struct OutcomeCase {
  const char* name;
  int type;
  const char* file;  // the URL's last segment
  Reply reply;
  const char* event;         // "finish" or "fail"
  DownloadStatus status;     // of the last event
  const char* content = "";  // what a rejection says the file is not
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class OutcomeTest : public EasyAFMTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, FileIsCheckedBeforeItCounts) {
  const OutcomeCase& c = GetParam();
  server_.setReply(std::string("/f/") + c.file, c.reply);
  const auto path = Destination(c.file);
  adapter_->download(DownloadItem(c.type, "item", server_.url(std::string("/f/") + c.file), path));

  const Seen last = events_.waitFor(c.event, "item");
  EXPECT_EQ(last.item.state.status, c.status);
  // The outcome carries the destination and type of the request, for failures as well.
  EXPECT_EQ(last.item.path, path);
  EXPECT_EQ(last.item.type, c.type);
  EXPECT_EQ(events_.kinds("item").back(), c.event);
  // A file that arrived but failed its check is gone at once, with the reason logged.
  const bool rejected = std::string(c.event) == "fail" && c.status == DownloadStatus::Available;
  // A file remains exactly when the outcome is a finish.
  EXPECT_EQ(boost::filesystem::exists(path), std::string(c.event) == "finish");
  // Looked up in each case, so that the log must hold the reason for a rejection and must not hold
  // one for an accepted file or a 404.
  EXPECT_EQ(log_.contains("Download of \"item\" from " + server_.url(std::string("/f/") + c.file) +
                          " rejected: it is not " + c.content + "; file removed"),
            rejected);
}

// Without a Content-Length the size is not known in advance, so the content check has to work on
// what actually arrived.
Reply Chunked(std::string body) {
  Reply reply = Reply::text(200, std::move(body));
  reply.chunked = true;
  return reply;
}

// The wrong PNG has '-' as its eighth byte, and the short one ends after seven, so the whole
// signature is needed. JSON is accepted when a complete value is followed by other text, but
// neither an empty file nor an unfinished object is. The configuration "j" has no extension and is
// still fetched, since its failure comes from the content.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"Png", DownloadType::IMAGE, "a.png", Reply::text(200, kPng), "finish",
                    DownloadStatus::Available},
        OutcomeCase{"PngWithAWrongByte", DownloadType::IMAGE, "b.png",
                    Reply::text(200, "\x89PNG\r\n\x1a-" + kPng), "fail", DownloadStatus::Available,
                    "a PNG image"},
        OutcomeCase{"ShortPng", DownloadType::IMAGE, "c.png", Reply::text(200, kPng.substr(0, 7)),
                    "fail", DownloadStatus::Available, "a PNG image"},
        OutcomeCase{"DiskImage", DownloadType::PRODUCT, "d.dmg", Reply::text(200, kImage), "finish",
                    DownloadStatus::Available},
        OutcomeCase{"DiskImageOfAnotherBlockSize", DownloadType::PRODUCT, "e.dmg",
                    Reply::text(200, "BZh91AY&SY"), "fail", DownloadStatus::Available,
                    "a disk image"},
        OutcomeCase{"DiskImageWithoutContentLength", DownloadType::PRODUCT, "f.dmg",
                    Chunked(kImage), "finish", DownloadStatus::Available},
        OutcomeCase{"PngWithoutContentLength", DownloadType::IMAGE, "g.png", Chunked(kPng),
                    "finish", DownloadStatus::Available},
        OutcomeCase{"ConfigurationFollowedByText", DownloadType::CONFIG, "h.json",
                    Reply::text(200, "{} and more"), "finish", DownloadStatus::Available},
        OutcomeCase{"EmptyConfiguration", DownloadType::CONFIG, "i.json", Reply::text(200, ""),
                    "fail", DownloadStatus::Available, "JSON"},
        OutcomeCase{"ConfigurationCutShort", DownloadType::CONFIG, "j", Reply::text(200, "{\"a\":"),
                    "fail", DownloadStatus::Available, "JSON"},
        OutcomeCase{"NotFound", DownloadType::PRODUCT, "k.dmg", Reply::text(404, "no"), "fail",
                    DownloadStatus::Error}),
    [](const auto& info) { return std::string(info.param.name); });

// A product image whose request names a Sha256 counts only with that digest; another is removed
// and fails as corrupted, so that it is neither installed nor taken for the download on a retry.
TEST_F(EasyAFMTest, ProductImageMustMatchTheSha256ItsRequestNames) {
  // Both URLs serve the same valid image, so the digest in the request is the one thing that can
  // tell them apart.
  server_.setReply("/f/m.dmg", Reply::text(200, kImage));
  server_.setReply("/f/n.dmg", Reply::text(200, kImage));
  const auto matching = Destination("m.dmg");
  const auto other = Destination("n.dmg");
  adapter_->download(DownloadItem(DownloadType::PRODUCT, "m", server_.url("/f/m.dmg"), matching,
                                  false, Core::SHA256(kImage)));
  adapter_->download(DownloadItem(DownloadType::PRODUCT, "n", server_.url("/f/n.dmg"), other, false,
                                  Core::SHA256("another image")));

  events_.waitFor("finish", "m");
  EXPECT_TRUE(boost::filesystem::exists(matching));
  const Seen failed = events_.waitFor("fail", "n");
  // A wrong digest is reported as an error, unlike a rejection by content, which keeps the status
  // Available.
  EXPECT_EQ(failed.item.state.status, DownloadStatus::Error);
  EXPECT_EQ(failed.item.state.error, DownloadError::Corrupted);
  EXPECT_FALSE(boost::filesystem::exists(other));
  EXPECT_EQ(log_.linesContaining("does not match its Sha256"),
            std::vector<std::string>{"E Disk image of n does not match its Sha256; removed"});
}

// A file rejected by its checks and removed does not count as downloaded: a later request for
// its URL fails as the first did instead of finishing with the removed path.
TEST_F(EasyAFMTest, RejectedFileDoesNotCountForLaterRequests) {
  // One case for each check that can remove a file: the first by its content, the second by its
  // digest.
  const struct {
    const char* name;
    int type;
    const char* file;
    std::string body;
    std::string sha256;
  } cases[] = {
      {"content", DownloadType::IMAGE, "bad.png", "not a png", ""},
      {"digest", DownloadType::PRODUCT, "bad.dmg", kImage, Core::SHA256("another image")},
  };
  for (const auto& c : cases) {
    const std::string path = std::string("/r/") + c.file;
    server_.setReply(path, Reply::text(200, c.body));
    const std::string first = std::string(c.name) + "-first";
    const std::string later = std::string(c.name) + "-later";
    adapter_->download(
        DownloadItem(c.type, first, server_.url(path), Destination(first), false, c.sha256));
    events_.waitFor("fail", first);
    ASSERT_FALSE(boost::filesystem::exists(Destination(first))) << c.name;

    // The later request names a destination of its own, so a finish could not be explained by a
    // file left from the first.
    adapter_->download(
        DownloadItem(c.type, later, server_.url(path), Destination(later), false, c.sha256));
    // Waits for the first event of whatever kind, so a finish, or a start from a new fetch, fails
    // the test at once.
    const Seen answer = events_.waitForAny(later);
    EXPECT_EQ(answer.kind, "fail") << c.name;
    EXPECT_EQ(answer.item.state.status, DownloadStatus::Error) << c.name;
    // Corrupted in both cases, though the first request of the content case fails with the status
    // Available: what is remembered for the URL is an error.
    EXPECT_EQ(answer.item.state.error, DownloadError::Corrupted) << c.name;
    // The adapter's own record of the URL agrees with the events.
    EXPECT_EQ(adapter_->findItem(server_.url(path)).state.status, DownloadStatus::Error) << c.name;
  }
}

struct OversizeCase {
  const char* name;
  int type;
  const char* file;
  std::uint64_t size;
  bool chunked;  // no Content-Length: the size shows only as the body comes
};

void PrintTo(const OversizeCase& c, std::ostream* os) { *os << c.name; }

class OversizeTest : public EasyAFMTest, public ::testing::WithParamInterface<OversizeCase> {};

// A configuration or splash image that passes its bound is stopped in transfer, leaves no file
// and fails at once without retries, with the reason logged; one of exactly the bound is kept.
TEST_P(OversizeTest, TransferPastTheBoundStopsAndLeavesNothing) {
  const OversizeCase& c = GetParam();
  // The bound depends on the type, and the sizes of the cases are built from the same constants,
  // so the test follows a change of the bounds.
  const std::uint64_t bound = DownloadBounds::For(c.type);
  // The body starts as valid content of its type and is padded with spaces, which JSON allows
  // after a value. The size is then the one reason left for a rejection.
  std::string body = c.type == DownloadType::CONFIG ? std::string("{}") : kPng;
  body.resize(c.size, ' ');
  Reply reply = Reply::text(200, std::move(body));
  reply.chunked = c.chunked;
  const std::string path = std::string("/f/") + c.file;
  server_.setReply(path, reply);
  const auto destination = Destination(c.file);
  adapter_->download(DownloadItem(c.type, "big", server_.url(path), destination));

  // The bound itself is still allowed: kConfigBytes bytes finish, and one more byte fails.
  if (c.size <= bound) {
    EXPECT_EQ(events_.waitFor("finish", "big").item.state.totalBytes, c.size);
    return;
  }
  const Seen failed = events_.waitFor("fail", "big");
  EXPECT_EQ(failed.item.state.status, DownloadStatus::Error);
  EXPECT_EQ(failed.item.state.error, DownloadError::Cancelled);
  EXPECT_EQ(server_.requestCount(path), 1u) << "a file past its bound is not fetched again";
  // Compares by prefix, so that a partial file named after the destination with something appended
  // is found as well as the destination itself.
  for (const auto& entry : boost::filesystem::directory_iterator(destination.parent_path())) {
    EXPECT_NE(entry.path().filename().string().rfind(destination.filename().string(), 0), 0u)
        << entry.path();
  }
  EXPECT_TRUE(
      log_.contains("stopped: the body passes " + std::to_string(bound) + " bytes; nothing kept"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OversizeTest,
    ::testing::Values(OversizeCase{"ConfigurationPastTheBound", DownloadType::CONFIG, "a.json",
                                   DownloadBounds::kConfigBytes + 1, false},
                      OversizeCase{"ConfigurationPastTheBoundWithoutLength", DownloadType::CONFIG,
                                   "b.json", DownloadBounds::kConfigBytes + 1, true},
                      OversizeCase{"ConfigurationOfTheBound", DownloadType::CONFIG, "c.json",
                                   DownloadBounds::kConfigBytes, true},
                      OversizeCase{"ImagePastTheBound", DownloadType::IMAGE, "d.png",
                                   DownloadBounds::kImageBytes + 1, false},
                      OversizeCase{"ImagePastTheBoundWithoutLength", DownloadType::IMAGE, "e.png",
                                   DownloadBounds::kImageBytes + 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Requests the adapter refuses never reach the server and fail at once with the request as given.
TEST_F(EasyAFMTest, RefusedRequestsFailAtOnce) {
  // The cases are refused for their extension, for a type outside the known ones, for a malformed
  // URL, and for names that decode to paths: "..%2F..%2Fescape.png" becomes "../../escape.png" and
  // "%2E%2E" becomes "..".
  const struct {
    const char* id;
    int type;
    std::string url;
  } cases[] = {
      {"wrong-extension", DownloadType::PRODUCT, server_.url("/p/setup.exe")},
      {"image-as-product", DownloadType::PRODUCT, server_.url("/p/picture.png")},
      {"unknown-type", 7, server_.url("/p/x.png")},
      {"not-a-url", DownloadType::CONFIG, "http://[oops/config.json"},
      // A file name that would leave the temporary folder is no destination.
      {"leaves-the-folder", DownloadType::IMAGE, server_.url("/i/..%2F..%2Fescape.png")},
      {"dot-dot", DownloadType::IMAGE, server_.url("/i/%2E%2E")},
  };
  for (const auto& c : cases) {
    // No destination is given, so the adapter would have to derive one from the URL.
    adapter_->download(DownloadItem(c.type, c.id, c.url));
    const Seen failed = events_.waitFor("fail", c.id);
    // None and the empty path show that the request came back untouched: no transfer was begun and
    // no destination chosen.
    EXPECT_EQ(failed.item.state.status, DownloadStatus::None) << c.id;
    EXPECT_EQ(failed.item.url, c.url) << c.id;
    EXPECT_TRUE(failed.item.path.empty()) << c.id;
  }
  // Checked after the loop, when each refusal has been reported, so a request sent along the way
  // would be on record.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(boost::filesystem::exists(Util::GetTempDir().parent_path() / "escape.png"));
}

TEST_F(EasyAFMTest, DefaultDestinationsLieInTheTemporaryFolder) {
  // The name in this URL is deliberately not that of the file expected below: a configuration is
  // stored as config.json whatever it was called on the server.
  server_.setReply("/cfg/settings.txt", Reply::text(200, "{}"));
  server_.setReply("/img/start page.png", Reply::text(200, kPng));
  adapter_->download(
      DownloadItem(DownloadType::CONFIG, "config", server_.url("/cfg/settings.txt")));
  adapter_->download(
      DownloadItem(DownloadType::IMAGE, "START", server_.url("/img/start%20page.png")));

  EXPECT_EQ(events_.waitFor("finish", "config").item.path, Util::GetTempDir() / "config.json");
  const Seen image = events_.waitFor("finish", "START");
  // An image keeps its name from the URL after decoding, so "start%20page.png" becomes "start
  // page.png".
  EXPECT_EQ(image.item.path, Util::GetTempDir() / "start page.png");
  EXPECT_TRUE(boost::filesystem::exists(image.item.path));
}

TEST_F(EasyAFMTest, ProgressIsReportedAfterTheStart) {
  // The filler is 256 KiB, which with the image's few bytes makes 17 pieces of at most 16 KiB, 5
  // ms apart. The transfer lasts long enough for progress to be seen between start and finish.
  std::string body = kImage + std::string(256 * 1024, 'x');
  Reply reply = Reply::text(200, body);
  reply.chunkSize = 16 * 1024;
  reply.chunkInterval = std::chrono::milliseconds(5);
  server_.setReply("/p/slow.dmg", reply);
  adapter_->download(
      DownloadItem(DownloadType::PRODUCT, "slow", server_.url("/p/slow.dmg"), Destination("slow")));

  const Seen finished = events_.waitFor("finish", "slow");
  EXPECT_EQ(finished.item.state.totalBytes, body.size());
  const auto kinds = events_.kinds("slow");
  // At least one start, one progress and one finish; the number of progress events depends on
  // timing and is left open.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), "start");
  EXPECT_EQ(kinds.back(), "finish");
  double last = 0;
  int updates = 0;
  for (const auto& seen : events_.all()) {
    if (seen.kind != "progress") continue;
    ++updates;
    // A report of 0 would tell nothing beyond the start, and the values must not go back, or the
    // percent shown to the user would jump.
    EXPECT_GT(seen.item.state.progress, 0);
    EXPECT_GE(seen.item.state.progress, last);
    last = seen.item.state.progress;
  }
  EXPECT_GT(updates, 0);
}

// Requests for a URL that is being fetched wait for it and share its outcome, finish or failure,
// each under its own id; a later request learns the outcome at once.
TEST_F(EasyAFMTest, RequestsForOneUrlShareItsOutcome) {
  const struct {
    const char* name;
    Reply reply;
    const char* outcome;
  } cases[] = {
      {"finished", Reply::text(200, kImage), "finish"},
      {"failed", Reply::text(404, "gone"), "fail"},
  };
  for (const auto& c : cases) {
    // Holds the server's answer so that the second request is certain to meet a transfer in
    // flight. Each case has a gate of its own, closed at the start.
    Orvane::Test::ReplyGate gate;
    const std::string path = std::string("/p/") + c.name + ".dmg";
    server_.setHandler(path, gate.hold(c.reply));
    const std::string first = std::string(c.name) + "-first";
    const std::string second = std::string(c.name) + "-second";
    const std::string later = std::string(c.name) + "-later";
    adapter_->download(
        DownloadItem(DownloadType::PRODUCT, first, server_.url(path), Destination(first)));
    // The second request has to wait until the first has reached the server; otherwise the test
    // would not prove that it joined a running fetch.
    ASSERT_TRUE(server_.waitForRequests(path, 1, kEventuallyDeadline)) << c.name;
    adapter_->download(
        DownloadItem(DownloadType::PRODUCT, second, server_.url(path), Destination(second)));
    gate.open();

    const Seen own = events_.waitFor(c.outcome, first);
    const Seen joined = events_.waitFor(c.outcome, second);
    // The second request named another destination, but there is one file, and both outcomes point
    // to it.
    EXPECT_EQ(joined.item.path, own.item.path) << c.name;
    EXPECT_EQ(joined.item.state.status, own.item.state.status) << c.name;
    EXPECT_TRUE(joined.item.sameResource) << c.name;
    // A request that joins gets the outcome alone, without the start or progress events of the
    // transfer it waits for.
    EXPECT_EQ(events_.kinds(second), std::vector<std::string>{c.outcome}) << c.name;
    EXPECT_EQ(events_.kinds(first).back(), c.outcome) << c.name;

    // Made when the transfer is over, so the answer comes from what the adapter remembers of the
    // URL.
    adapter_->download(
        DownloadItem(DownloadType::PRODUCT, later, server_.url(path), Destination(later)));
    EXPECT_EQ(events_.waitFor(c.outcome, later).item.path, own.item.path) << c.name;
  }
  // Three requests for this URL cost a single fetch.
  EXPECT_EQ(server_.requestCount("/p/finished.dmg"), 1u);
}

// Requests of one id for different URLs are different products: each gets its own file, once.
TEST_F(EasyAFMTest, EachRequestGetsItsOwnFinishOnce) {
  // The bodies differ, and so do the URLs; the shared id is all the two requests have in common
  // besides their type.
  server_.setReply("/p/one.dmg", Reply::text(200, kImage + "1"));
  server_.setReply("/p/two.dmg", Reply::text(200, kImage + "22"));
  adapter_->download(
      DownloadItem(DownloadType::PRODUCT, "same", server_.url("/p/one.dmg"), Destination("one")));
  adapter_->download(
      DownloadItem(DownloadType::PRODUCT, "same", server_.url("/p/two.dmg"), Destination("two")));

  // Waiting twice for one finish would return the same first event, so the wait is for the number.
  const std::vector<Seen> finishes = events_.waitForCount("finish", "same", 2);
  // Exactly two, so neither request was answered twice up to this point.
  ASSERT_EQ(finishes.size(), 2u);
  EXPECT_NE(finishes[0].item.path, finishes[1].item.path);
  for (const auto& finish : finishes) {
    // The two sides must be equal, which checks both finishes without relying on their order: the
    // URL ending in one.dmg goes with the file "one", and the other URL does not.
    EXPECT_EQ(finish.item.url.ends_with("one.dmg"), finish.item.path == Destination("one"));
  }
}

TEST_F(EasyAFMTest, RetryFetchesAFailedUrlAgain) {
  // Six dropped connections use up the first try and its five retries; the seventh request, made
  // after retryDownload, is the one that gets the image.
  std::vector<Reply> replies(6, Reply::drop());
  replies.push_back(Reply::text(200, kImage));
  server_.setReplies("/p/flaky.dmg", replies);
  const std::string url = server_.url("/p/flaky.dmg");
  adapter_->download(DownloadItem(DownloadType::PRODUCT, "flaky", url, Destination("flaky")));
  EXPECT_EQ(events_.waitFor("fail", "flaky").item.state.status, DownloadStatus::Error);
  EXPECT_EQ(server_.requestCount("/p/flaky.dmg"), 6u) << "the first try and five retries";
  EXPECT_EQ(adapter_->findItem(url).state.status, DownloadStatus::Error);

  // A URL the adapter was never asked for is ignored. It is tried before the real retry, so the
  // finish awaited below leaves time for a stray request to show up.
  adapter_->retryDownload(server_.url("/p/unknown.dmg"));
  adapter_->retryDownload(url);
  // The retry is given the URL alone, so the id and the destination come from the original
  // request.
  EXPECT_EQ(events_.waitFor("finish", "flaky").item.path, Destination("flaky"));
  EXPECT_EQ(server_.requestCount("/p/unknown.dmg"), 0u);
  // An unknown URL gives an item with the status None, which tells it from one that failed.
  EXPECT_EQ(adapter_->findItem("http://127.0.0.1:1/none.dmg").state.status, DownloadStatus::None);
}

// Destroying the adapter ends a transfer that never completes; the controller's loop is its
// owner's to stop and goes on handling events.
TEST_F(EasyAFMTest, DestructionStopsTransfersAndLeavesTheLoopToItsOwner) {
  // A separate adapter, so that the test can destroy it at a moment of its choosing while the
  // fixture's loop goes on running.
  auto adapter = std::make_unique<EasyAFM>(events_.loop());
  server_.setReply("/p/never.dmg", Reply::neverAnswer());
  adapter->download(
      DownloadItem(DownloadType::PRODUCT, "never", server_.url("/p/never.dmg"), Destination("n")));
  // Makes sure that the transfer is really under way; destroying an adapter that had not sent its
  // request yet would prove less.
  ASSERT_TRUE(server_.waitForRequests("/p/never.dmg", 1, kEventuallyDeadline));
  adapter.reset();
  EXPECT_FALSE(boost::filesystem::exists(Destination("n")));
  // Posted after the adapter is gone: it can be recorded only if the loop is still running.
  events_.loop()->postEvent<FinishDownload>(
      DownloadItem(DownloadType::IMAGE, "after", server_.url("/i/after.png")));
  EXPECT_EQ(events_.waitFor("finish", "after").item.id, "after");
}

}  // namespace
}  // namespace Orvane
