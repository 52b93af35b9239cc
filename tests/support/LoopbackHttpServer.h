#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvane::Test {

// One scripted answer of LoopbackHttpServer.
struct Reply {
  enum class Kind {
    Normal,           // status line, headers, body
    DropBeforeReply,  // close the connection without sending a byte (client: empty reply)
    DropMidBody,      // announce the whole body (Content-Length), send half of it, then close
    NeverAnswer,      // read the request, then send nothing until the server stops
    // Announce `announcedLength` bytes (chunked when 0), then send chunkSize bytes every
    // chunkInterval until the client goes away, the server stops, or the announced length is sent.
    Endless,
  };

  int status = 200;
  // Sent as given; a "Content-Type" here replaces `contentType`.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "application/octet-stream";
  // Wait before answering (the request is already recorded).
  std::chrono::milliseconds delay{0};
  // Send the body with Transfer-Encoding: chunked, so the client learns no size.
  bool chunked = false;
  // Send the body in pieces of this size (0 = one piece), pausing chunkInterval between pieces.
  std::size_t chunkSize = 0;
  std::chrono::milliseconds chunkInterval{0};
  Kind kind = Kind::Normal;
  std::uint64_t announcedLength = 0;  // Endless only

  static Reply text(int status, std::string body);
  // `status` (302 by default) with Location: `location`.
  static Reply redirect(std::string location, int status = 302);
  static Reply drop();
  static Reply dropMidBody(std::string body);
  static Reply neverAnswer();
  // 200 with an Endless body of `piece`-byte pieces, one every `interval`.
  static Reply endless(std::uint64_t announcedLength, std::size_t piece,
                       std::chrono::milliseconds interval);
};

// A request as the server received it.
struct RecordedRequest {
  std::string method;  // "GET", "HEAD", "POST", ...
  std::string path;    // percent-decoded, without the query
  std::string target;  // the request target exactly as sent (path and query)
  std::string query;   // the raw query after '?', empty when none
  // Header fields ordered by name (case-insensitive), repeated fields in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of a header field, names compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t headerCount(std::string_view name) const;
};

// An HTTP or HTTPS server on 127.0.0.1 (never any other address), on an ephemeral port, running on
// its own threads from construction until stop() or destruction. Answers are scripted per path (the
// decoded path, matched exactly, any method; HEAD gets the GET answer without body); a path without
// a script gets 404 "not found". Every request is recorded before it is answered.
//
// All members are safe to call from any thread, also while requests are served. Handlers run on
// the server's worker threads (up to 32 at once).
//
//   Test::LoopbackHttpServer server;                        // or (certFile, keyFile) for HTTPS
//   server.setReply("/config.json", Test::Reply::text(200, "{}"));
//   server.setReplies("/flaky", {Test::Reply::drop(), Test::Reply::text(200, "ok")});
//   client->get(Networking::Request(Networking::Url(server.url("/config.json"))), options);
//   ASSERT_TRUE(server.waitForRequests("/flaky", 2, Test::kEventuallyDeadline));
//   EXPECT_EQ(server.requestsTo("/config.json").at(0).header("User-Agent"), "...");
class LoopbackHttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Plain HTTP. Throws std::runtime_error when no port can be bound.
  LoopbackHttpServer();
  // HTTPS with a PEM certificate (chain) and key, e.g. from TestCertificates.
  LoopbackHttpServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
  // Stops the server.
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string baseUrl() const;
  // baseUrl() + pathAndQuery, e.g. url("/a?b=c").
  std::string url(std::string_view pathAndQuery) const;

  // Every request to `path` gets `reply`.
  void setReply(const std::string& path, Reply reply);
  // Requests to `path` get the replies one after another; the last one repeats.
  void setReplies(const std::string& path, std::vector<Reply> replies);
  // Requests to `path` get what `handler` returns (called on a worker thread, unlocked).
  void setHandler(const std::string& path, Handler handler);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;
  std::size_t requestCount(const std::string& path) const;
  // Waits until at least `count` requests to `path` have been recorded; false after `timeout`.
  bool waitForRequests(const std::string& path, std::size_t count,
                       std::chrono::milliseconds timeout) const;
  void clearRequests();
  // Body bytes the server has sent so far in pieces (chunkSize, chunked or Endless replies).
  std::uint64_t bytesSentInPieces() const;

  // Releases delayed, slow and never-answering replies (their connections are closed), stops
  // accepting and joins the server's threads. Later calls do nothing.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port of 127.0.0.1 with nothing listening on it (bound and closed again), for "connection
// refused" cases.
int closedLoopbackPort();

}  // namespace Orvane::Test
