/*
 * Hands each routed request of a cpp-httplib server to serve(), which records it, copies the
 * handler scripted for its path, runs that unlocked and passes the returned Reply to answer().
 * Bodies sent in pieces go through content providers, which the library calls after serve() has
 * returned. One mutex guards the scripts, the recordings and the stop flag; its condition variable
 * wakes both tests waiting for requests and workers waiting inside a reply. stop() raises the flag
 * before it joins, or workers held in a reply would keep the join from ending.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/support/Eventually.h"

namespace Orvane::Test {
namespace {

constexpr const char* kHost = "127.0.0.1";
// A worker stays with its connection while a reply is delayed or held, so this bounds how many
// such replies can be pending before further requests wait.
constexpr std::size_t kWorkerThreads = 32;
// Fields cpp-httplib adds to every request for its own use; not part of what the client sent.
constexpr std::array<std::string_view, 4> kServerAddedFields{"REMOTE_ADDR", "REMOTE_PORT",
                                                             "LOCAL_ADDR", "LOCAL_PORT"};

bool equalsIgnoringCase(std::string_view left, std::string_view right) {
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

int portOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET
             ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
             : -1;
}

// cpp-httplib always answers once a handler returns; to close a connection without a reply, find
// the accepted socket by its two ports and shut it down. Later writes of the library then fail.
void shutDownConnection(int localPort, int remotePort) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    // "." and ".." convert to 0 and are skipped along with the standard streams; the descriptor of
    // the scan itself is skipped too.
    if (fd <= 2 || fd == ::dirfd(fds)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    // Fails for files, pipes and sockets without a peer, the listening socket among them.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
      continue;
    }
    // The order of the ports picks the server's end when the client lives in the same process:
    // with server port 40000 and client port 50000, the accepted socket is 40000 to 50000 and the
    // client's is 50000 to 40000. The descriptor is shut down, not closed, since the library still
    // owns it.
    if (portOf(local) == localPort && portOf(peer) == remotePort) {
      ::shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  ::closedir(fds);
}

RecordedRequest record(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  recorded.target = request.target;
  // Cut from the raw target, so percent escapes stay as sent. Only the first '?' splits:
  // "/a?b=c?d" gives "b=c?d".
  const auto question = request.target.find('?');
  if (question != std::string::npos) recorded.query = request.target.substr(question + 1);
  for (const auto& header : request.headers) {
    const bool added = std::find(kServerAddedFields.begin(), kServerAddedFields.end(),
                                 header.first) != kServerAddedFields.end();
    if (!added) recorded.headers.emplace_back(header.first, header.second);
  }
  recorded.body = request.body;
  return recorded;
}

}  // namespace

Reply Reply::text(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = "text/plain";
  return reply;
}

Reply Reply::redirect(std::string location, int status) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

Reply Reply::drop() {
  Reply reply;
  reply.kind = Kind::DropBeforeReply;
  return reply;
}

Reply Reply::dropMidBody(std::string body) {
  Reply reply;
  reply.kind = Kind::DropMidBody;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::neverAnswer() {
  Reply reply;
  reply.kind = Kind::NeverAnswer;
  return reply;
}

Reply Reply::endless(std::uint64_t announcedLength, std::size_t piece,
                     std::chrono::milliseconds interval) {
  Reply reply;
  reply.kind = Kind::Endless;
  reply.announcedLength = announcedLength;
  // Pieces of 0 bytes would never move the body forward.
  reply.chunkSize = std::max<std::size_t>(piece, 1);
  reply.chunkInterval = interval;
  return reply;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (equalsIgnoringCase(field, name)) return value;
  }
  return std::nullopt;
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
  return std::count_if(headers.begin(), headers.end(),
                       [name](const auto& field) { return equalsIgnoringCase(field.first, name); });
}

struct LoopbackHttpServer::Impl {
  std::unique_ptr<httplib::Server> server;
  bool https = false;
  int port = -1;
  std::thread listener;

  // Guards everything below; never held while a handler or the library runs.
  mutable std::mutex mutex;
  // Signalled for a new recording and for the stop, so waiters test their own condition again
  // after each wake-up.
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::string, Handler> handlers;
  std::vector<RecordedRequest> recorded;
  std::atomic<std::uint64_t> sentInPieces{0};

  void start();
  void serve(const httplib::Request& request, httplib::Response& response);
  // Waits for `duration`; false when the server began to stop meanwhile.
  bool pause(std::chrono::milliseconds duration);
  void waitForStop();
  void answer(const Reply& reply, httplib::Response& response);
  void answerEndless(const Reply& reply, const std::string& contentType,
                     httplib::Response& response);
  // Sends `piece` of the body at `offset`, after a pause of `interval` unless it is the first;
  // false when the server stops or the client has gone.
  bool sendPiece(std::size_t offset, std::string_view piece, std::chrono::milliseconds interval,
                 httplib::DataSink& sink);
};

void LoopbackHttpServer::Impl::start() {
  // A client that goes away while we write must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // For HTTPS this is where a certificate or key that could not be loaded shows up.
  if (!server->is_valid()) throw std::runtime_error("Loopback server could not be set up");
  server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // In seconds: an idle kept-alive connection holds its worker no longer than this, which also
  // limits how long stop() waits for it.
  server->set_keep_alive_timeout(1);
  server->set_tcp_nodelay(true);
  const auto route = [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  };
  const std::string anyPath = ".*";
  server->Get(anyPath, route);
  server->Post(anyPath, route);
  server->Put(anyPath, route);
  server->Patch(anyPath, route);
  server->Delete(anyPath, route);
  server->Options(anyPath, route);
  // Bound before the thread starts, so `port` is final when the constructor returns and is read
  // without the mutex afterwards.
  port = server->bind_to_any_port(kHost);
  if (port <= 0) throw std::runtime_error("Loopback server could not bind a port");
  listener = std::thread([this] { server->listen_after_bind(); });
  // stop() only takes effect once the accept loop runs.
  if (!Eventually([this] { return server->is_running(); })) {
    throw std::runtime_error("Loopback server did not start");
  }
}

bool LoopbackHttpServer::Impl::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex);
  // wait_for() returns whether `stopping` holds, so running out the time gives true here. The flag
  // is tested before any wait: a zero duration returns at once, with false if the stop has begun.
  return !changed.wait_for(lock, duration, [this] { return stopping; });
}

void LoopbackHttpServer::Impl::waitForStop() {
  std::unique_lock lock(mutex);
  changed.wait(lock, [this] { return stopping; });
}

void LoopbackHttpServer::Impl::serve(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recordedRequest = record(request);
  Handler handler;
  {
    std::lock_guard lock(mutex);
    recorded.push_back(recordedRequest);
    const auto found = handlers.find(request.path);
    // Copied, since setHandler() may replace the entry while this request still runs the old
    // handler.
    if (found != handlers.end()) handler = found->second;
  }
  changed.notify_all();
  // The mutex is free here, so a handler may block or script the next reply without holding up
  // other requests.
  const Reply reply = handler ? handler(recordedRequest) : Reply::text(404, "not found");
  // The two kinds without an answer are tested before pause(), so they skip `delay`. A reply whose
  // delay is cut short by stop() is dropped as well.
  const bool dropNow = reply.kind == Reply::Kind::DropBeforeReply ||
                       reply.kind == Reply::Kind::NeverAnswer || !pause(reply.delay);
  if (reply.kind == Reply::Kind::NeverAnswer) waitForStop();
  if (dropNow) {
    shutDownConnection(request.local_port, request.remote_port);
    return;
  }
  answer(reply, response);
}

void LoopbackHttpServer::Impl::answer(const Reply& reply, httplib::Response& response) {
  response.status = reply.status;
  std::string contentType = reply.contentType;
  for (const auto& [name, value] : reply.headers) {
    // Kept out of set_header() because the content setters below add this field themselves; the
    // last one given wins.
    if (equalsIgnoringCase(name, "Content-Type")) {
      contentType = value;
    } else {
      response.set_header(name, value);
    }
  }
  if (reply.kind == Reply::Kind::Endless) {
    answerEndless(reply, contentType, response);
    return;
  }
  // `reply` is gone by the time the library calls a provider, so the providers share ownership of
  // this copy.
  auto body = std::make_shared<const std::string>(reply.body);
  if (reply.kind == Reply::Kind::DropMidBody) {
    // Announces the full size but gives up in the first call: of 10 bytes 5 are sent, of 5 only 2.
    // Returning false makes the library abandon the connection.
    response.set_content_provider(body->size(), contentType,
                                  [body](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (offset == 0) sink.write(body->data(), body->size() / 2);
                                    return false;
                                  });
    return;
  }
  const size_t piece = reply.chunkSize == 0 ? std::max<size_t>(body->size(), 1) : reply.chunkSize;
  const auto interval = reply.chunkInterval;
  // substr() shortens the last piece: 10 bytes with a chunkSize of 4 go out as 4, 4 and 2, with a
  // pause before offsets 4 and 8.
  auto writePiece = [this, body, piece, interval](size_t offset, httplib::DataSink& sink) {
    return sendPiece(offset, std::string_view(*body).substr(offset, piece), interval, sink);
  };
  if (reply.chunked) {
    response.set_chunked_content_provider(
        contentType, [body, writePiece](size_t offset, httplib::DataSink& sink) {
          // A chunked body has no announced end, so done() has to close it; an empty body comes
          // here at offset 0.
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          return writePiece(offset, sink);
        });
  } else if (reply.chunkSize > 0 && body->size() > reply.chunkSize) {
    // The library stops asking once body->size() bytes are written, so this provider needs no
    // done().
    response.set_content_provider(body->size(), contentType,
                                  [writePiece](size_t offset, size_t, httplib::DataSink& sink) {
                                    return writePiece(offset, sink);
                                  });
  } else {
    // Also taken when an unchunked body fits in one chunkSize; these bytes do not count in
    // bytesSentInPieces().
    response.set_content(*body, contentType);
  }
}

void LoopbackHttpServer::Impl::answerEndless(const Reply& reply, const std::string& contentType,
                                             httplib::Response& response) {
  const auto filler = std::make_shared<const std::string>(reply.chunkSize, 'e');
  const std::uint64_t length = reply.announcedLength;
  auto writePiece = [this, filler, length, interval = reply.chunkInterval](
                        size_t offset, httplib::DataSink& sink) {
    // The last piece is cut to the announced length: 10 bytes in pieces of 4 go out as 4, 4 and 2.
    // With length 0 every piece is whole.
    const std::uint64_t left = length == 0 ? filler->size() : length - offset;
    const std::string_view piece =
        std::string_view(*filler).substr(0, std::min<std::uint64_t>(filler->size(), left));
    return sendPiece(offset, piece, interval, sink);
  };
  if (length == 0) {
    // done() is never called, so the body ends only when sendPiece() returns false.
    response.set_chunked_content_provider(contentType, writePiece);
  } else {
    response.set_content_provider(length, contentType,
                                  [writePiece](size_t offset, size_t, httplib::DataSink& sink) {
                                    return writePiece(offset, sink);
                                  });
  }
}

bool LoopbackHttpServer::Impl::sendPiece(std::size_t offset, std::string_view piece,
                                         std::chrono::milliseconds interval,
                                         httplib::DataSink& sink) {
  // Even a zero interval looks at the stop flag, so an endless reply without pauses still ends
  // with stop().
  if (offset > 0 && !pause(interval)) return false;
  if (!sink.write(piece.data(), piece.size())) return false;
  sentInPieces += piece.size();
  return true;
}

LoopbackHttpServer::LoopbackHttpServer() : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::Server>();
  impl_->start();
}

LoopbackHttpServer::LoopbackHttpServer(const std::filesystem::path& certFile,
                                       const std::filesystem::path& keyFile)
    : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  impl_->https = true;
  impl_->start();
}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

int LoopbackHttpServer::port() const { return impl_->port; }

std::string LoopbackHttpServer::baseUrl() const {
  return std::string(impl_->https ? "https" : "http") + "://" + kHost + ":" +
         std::to_string(impl_->port);
}

std::string LoopbackHttpServer::url(std::string_view pathAndQuery) const {
  return baseUrl() + std::string(pathAndQuery);
}

void LoopbackHttpServer::setReply(const std::string& path, Reply reply) {
  setHandler(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void LoopbackHttpServer::setReplies(const std::string& path, std::vector<Reply> replies) {
  // With an empty list, size() - 1 below would wrap round and the index would lie past the end.
  if (replies.empty()) throw std::invalid_argument("setReplies needs at least one reply");
  // Shared, because serve() copies the handler for each request and a counter held by value would
  // start at 0 in every copy; atomic, because workers may run those copies at once. With two
  // replies, successive requests get index 0, 1, 1, 1.
  auto next = std::make_shared<std::atomic<size_t>>(0);
  setHandler(path, [replies = std::move(replies), next](const RecordedRequest&) {
    const size_t index = next->fetch_add(1);
    return replies[std::min(index, replies.size() - 1)];
  });
}

void LoopbackHttpServer::setHandler(const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers[path] = std::move(handler);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::vector<RecordedRequest> LoopbackHttpServer::requestsTo(const std::string& path) const {
  std::vector<RecordedRequest> matching;
  std::lock_guard lock(impl_->mutex);
  std::copy_if(impl_->recorded.begin(), impl_->recorded.end(), std::back_inserter(matching),
               [&path](const RecordedRequest& request) { return request.path == path; });
  return matching;
}

std::size_t LoopbackHttpServer::requestCount(const std::string& path) const {
  return requestsTo(path).size();
}

bool LoopbackHttpServer::waitForRequests(const std::string& path, std::size_t count,
                                         std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // Counts afresh at each wake-up: requests recorded before the call count, those removed by
  // clearRequests() do not.
  return impl_->changed.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(
               impl_->recorded.begin(), impl_->recorded.end(),
               [&path](const RecordedRequest& request) { return request.path == path; })) >= count;
  });
}

void LoopbackHttpServer::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
}

std::uint64_t LoopbackHttpServer::bytesSentInPieces() const { return impl_->sentInPieces; }

void LoopbackHttpServer::stop() {
  {
    // Set under the mutex, so a worker cannot test the flag and then miss the notification below.
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    impl_->stopping = true;
  }
  // Releases the waiting workers before the join, which lasts until the listener and its workers
  // are done.
  impl_->changed.notify_all();
  impl_->server->stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in `address` is still 0, which lets the kernel pick a free one; getsockname() then
  // reads it back.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("Could not bind a loopback port");
  return ntohs(address.sin_port);
}

}  // namespace Orvane::Test
