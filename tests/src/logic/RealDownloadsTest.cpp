#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/base/Hash.h"
#include "platform/networking/UrlPolicy.h"
#include "src/utils/Settings.h"
#include "src/utils/TempDir.h"
#include "tests/src/logic/ControllerFakes.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProductImage.h"
#include "tests/support/ReplyGate.h"

// The controller with the real download adapter and download manager against a loopback server:
// the configuration, the splash images and the product images travel over HTTP.
namespace Orvane {
namespace {

using namespace Orvane::Test;

// The download retry dialog, shown before any install has a result.
const std::string kRetryDialog = "ShowRetryDialog Orvane Framewright -1";
const std::string kPng("\x89PNG\r\n\x1a\n-splash-image", 22);

// Bytes that do not compress, so that an image is as large as its content.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

class RealDownloadsTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    Settings::Set(Settings::CONFIG_URL, server_.url("/config.json"));
    for (const char* image :
         {"/i/de-DE/start.png", "/i/progress.png", "/i/wait.png", "/i/ready.png"}) {
      server_.setReply(image, Reply::text(200, kPng + image));
    }
  }

  // Serves a configuration of `products`, each fetched from this server.
  void ServeConfig(std::vector<Product> products) {
    for (auto& product : products) product.url = server_.url("/p/" + product.id + ".dmg");
    Json config = ServedConfig(products);
    auto& splash = config["data"]["Splash"];
    splash["start"] = Item(server_.url("/i/--locale--/start.png"));
    splash["progress"] = Item(server_.url("/i/progress.png"));
    splash["wait"] = Item(server_.url("/i/wait.png"));
    splash["ready"] = Item(server_.url("/i/ready.png"));
    server_.setReply("/config.json", Reply::text(200, config.dump()));
  }

  // Runs to the start page and presses Install.
  void StartAndInstall() {
    Begin(RealDownloads());
    ASSERT_TRUE(journal_.WaitFor("SetPage START"));
    User().OnStartButtonPressed();
    Sync();
  }

  std::vector<int> ShownPercents() const {
    std::vector<int> percents;
    for (const auto& entry : journal_.WithPrefix("UpdateProgress ")) {
      percents.push_back(std::stoi(entry.substr(15)));
    }
    return percents;
  }

  LoopbackHttpServer server_;
};

TEST_F(RealDownloadsTest, ConfigurationImagesAndProductsArriveAndAreInstalled) {
  const std::string first = MakeProductImage({{"bin/first", Noise(512 * 1024, 1)}});
  const std::string second = MakeProductImage({{"bin/second", "small"}});
  ServeConfig({Product("first", 1), Product("second", 2)});
  // The first product comes slowly once Install is pressed, so that the page shows its progress.
  Orvane::Test::ReplyGate gate;
  Reply slow = Reply::text(200, first);
  slow.chunkSize = 16 * 1024;
  slow.chunkInterval = std::chrono::milliseconds(10);
  server_.setHandler("/p/first.dmg", gate.hold(slow));
  server_.setReply("/p/second.dmg", Reply::text(200, second));

  StartAndInstall();
  gate.open();
  EXPECT_FALSE(WaitForEnd()) << "the run ends as installed";

  EXPECT_EQ(events_.Named("CONFIG_DOWNLOAD_COMPLETED").size(), 1u);
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_FINISHED").size(), 1u);
  // The locale placeholder of the start image was filled in before the request.
  EXPECT_EQ(server_.requestCount("/i/de-DE/start.png"), 1u);
  // The other pages' images are fetched behind the products, so a run can end before they come:
  // only the start page's image is sure to be here.
  std::map<std::string, std::string> sizes;
  for (const auto& finished : events_.Named("PRODUCT_DOWNLOAD_FINISHED")) {
    sizes[finished.at("PRODUCT_NAME")] = finished.at("TOTAL_SIZE");
  }
  EXPECT_EQ(sizes, (std::map<std::string, std::string>{{"first", std::to_string(first.size())},
                                                       {"second", std::to_string(second.size())}}));
  const auto percents = ShownPercents();
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }))
      << "no progress between the start and the end was shown";
  EXPECT_TRUE(journal_.Has("Execute first"));
  EXPECT_TRUE(journal_.Has("Execute second"));
}

TEST_F(RealDownloadsTest, ProductThatKeepsFailingOffersTheRetryDialog) {
  const std::string image = MakeProductImage({{"readme", "product"}});
  ServeConfig({Product("flaky")});
  std::vector<Reply> replies(6, Reply::drop());
  replies.push_back(Reply::text(200, image));
  server_.setReplies("/p/flaky.dmg", replies);

  StartAndInstall();
  ASSERT_TRUE(journal_.WaitFor(kRetryDialog));
  EXPECT_EQ(server_.requestCount("/p/flaky.dmg"), 6u) << "the first try and five retries";
  ASSERT_EQ(events_.Named("PRODUCT_DOWNLOAD_ERROR").size(), 1u);
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_ERROR")[0].at("ERROR_COUNT"), "1");

  User().OnRetryPressed();
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_FINISHED").size(), 1u);
  EXPECT_EQ(server_.requestCount("/p/flaky.dmg"), 7u);
}

// Connections made to a port of 127.0.0.1, counted without answering any: a server a local user
// could run there.
class PortWatch {
 public:
  explicit PortWatch(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    listening_ = fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                 ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 64) == 0;
  }
  ~PortWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;

  bool listening() const { return listening_; }
  // Connections made so far (the kernel completes them without an accept).
  int connections() {
    while (true) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return connections_;
      ::close(client);
      ++connections_;
    }
  }

 private:
  int fd_ = -1;
  bool listening_ = false;
  int connections_ = 0;
};

// An environment variable set for one scope, then restored.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct FallbackCase {
  const char* name;
  bool serverDown;  // else the configuration comes, but past its bound
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class BuiltInFallbackTest : public RealDownloadsTest,
                            public ::testing::WithParamInterface<FallbackCase> {};

// Without a usable configuration (its server down, or a body past the configuration's bound) the
// built-in configuration is used. It names only the distributor's https servers: a server that a
// local user runs on the port the built-in configuration once named (8765) receives nothing, even
// in a run that may reach this machine for the configuration URL it was given, and nothing is
// installed. The product's download fails (an unreachable proxy stands for the distributor's
// servers, so the test never leaves the machine) and the retry dialog is offered. Only one case
// watches the port, so that cases running at once never take it from each other.
TEST_P(BuiltInFallbackTest, BuiltInConfigurationNeverReachesALocalServer) {
  std::optional<PortWatch> local;
  if (GetParam().serverDown) {
    local.emplace(8765);
    if (!local->listening()) {
      GTEST_SKIP() << "port 8765 of 127.0.0.1 is taken";
    }
    Settings::Set(Settings::CONFIG_URL,
                  "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/config.json");
  } else {
    Reply huge = Reply::text(200, "{}" + std::string(DownloadBounds::kConfigBytes, ' '));
    huge.chunked = true;
    server_.setReply("/config.json", huge);
  }
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
  ScopedVariable proxy("https_proxy", unreachable);
  ScopedVariable noProxy("no_proxy", "");

  StartAndInstall();
  ASSERT_TRUE(journal_.WaitFor(kRetryDialog));
  EXPECT_EQ(events_.Named("CONFIG_DOWNLOAD_FAILED").size(), 1u);
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_NAME), "framewright_default");
  ASSERT_EQ(events_.Named("PRODUCT_DOWNLOAD_ERROR").size(), 1u);
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_ERROR")[0].at("PRODUCT_NAME"), "framewright");
  EXPECT_FALSE(journal_.HasPrefix("Execute"));
  EXPECT_FALSE(boost::filesystem::exists(Util::GetTempDir() / "config.json"));
  // Ended here, while the proxy still stands for the distributor's servers.
  End();
  if (local) {
    EXPECT_EQ(local->connections(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BuiltInFallbackTest,
                         ::testing::Values(FallbackCase{"ConfigurationServerDown", true},
                                           FallbackCase{"ConfigurationPastItsBound", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnusableUrlCase {
  const char* name;
  std::string url;     // the configuration URL; "{server}" stands for this test's server
  std::string logged;  // as the log shows it: escaped, without a marker or any user-info
  std::string reason;  // why the HTTP client's rule refuses it
  Networking::TargetRule rule = Networking::TargetRule::LocalAllowed;  // the run's rule
};

void PrintTo(const UnusableUrlCase& c, std::ostream* os) { *os << c.name; }

class UnusableConfigurationUrlTest : public RealDownloadsTest,
                                     public ::testing::WithParamInterface<UnusableUrlCase> {
 protected:
  std::string WithServer(std::string text) const {
    boost::algorithm::replace_all(text, "{server}", "127.0.0.1:" + std::to_string(server_.port()));
    return text;
  }
};

// A configuration URL that the HTTP client's rule in force refuses is requested nowhere, not even
// once: the built-in configuration takes over at once, and the log says so in one WARNING that
// names the text as the client read it (never another server, never a password) and the true
// reason. As above, an unreachable proxy stands for the distributor's servers.
TEST_P(UnusableConfigurationUrlTest, FallBackWithOneWarningNamingItAndTheReason) {
  const UnusableUrlCase& c = GetParam();
  Settings::Set(Settings::CONFIG_URL, WithServer(c.url));
  Networking::SetProcessTargetRule(c.rule);
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
  ScopedVariable proxy("https_proxy", unreachable);
  ScopedVariable noProxy("no_proxy", "");

  StartAndInstall();
  ASSERT_TRUE(journal_.WaitFor(kRetryDialog));
  End();
  EXPECT_TRUE(events_.Named("CONFIG_DOWNLOAD_STARTED").empty()) << "no attempt was made";
  EXPECT_EQ(events_.Named("CONFIG_DOWNLOAD_FAILED").size(), 1u);
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_NAME), "framewright_default");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(log_.linesContaining("Refused request to "), std::vector<std::string>{});
  const std::string logged = WithServer(c.logged);
  EXPECT_EQ(log_.linesContaining("Config URL used: "),
            std::vector<std::string>{"I Config URL used: " + logged});
  std::vector<std::string> warnings;
  for (const auto& line : log_.lines()) {
    if (line.starts_with("W ") && line.find(logged) != std::string::npos) {
      warnings.push_back(line);
    }
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"W Config URL " + logged + " refused: " + c.reason +
                                               "; the built-in configuration takes over"});
  EXPECT_FALSE(log_.contains("//good.example")) << "no other server is named";
  EXPECT_FALSE(log_.contains("S3cret")) << "no password is shown";
}

const std::string kNotUrl = "not a valid http or https URL";

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableConfigurationUrlTest,
    ::testing::Values(
        UnusableUrlCase{"TrailingDotIpv4", "https://198.51.100.7./config.json",
                        "https://198.51.100.7./config.json", kNotUrl},
        UnusableUrlCase{"FullWidthDigits", "https://\uFF11\uFF19\uFF18.51.100.7/config.json",
                        "https://\uFF11\uFF19\uFF18.51.100.7/config.json", kNotUrl},
        UnusableUrlCase{"ZoneId", "https://[fe80::1%25eth0]/config.json",
                        "https://[fe80::1%25eth0]/config.json", kNotUrl},
        UnusableUrlCase{"Backslash", "https://127.0.0.1:8443\\@good.example/config.json",
                        "https://(hidden)/good.example/config.json", kNotUrl},
        UnusableUrlCase{"BackslashInUserInfo", "https://CORP\\jdoe:S3cret@cfg.example/config.json",
                        "https://(hidden)/cfg.example/config.json", kNotUrl},
        // A marker URL whose text before the marker is no URL is handed on as that text, no query.
        UnusableUrlCase{"FullWidthDigitsBeforeTheMarker",
                        "https://\uFF11\uFF19\uFF18.51.100.7/c.json-TAIL_WITH_ARGS-",
                        "https://\uFF11\uFF19\uFF18.51.100.7/c.json", kNotUrl},
        UnusableUrlCase{"Tab", "https://cdn.orvane.exa\tmple/config.json",
                        "https://cdn.orvane.exa\\x09mple/config.json", kNotUrl},
        // URLs that parse, but that the rule the HTTP client applies refuses.
        UnusableUrlCase{"PortOutOfRange", "https://jdoe:S3cret@cfg.example:99999/config.json",
                        "https://cfg.example:99999/config.json", "port out of range (above 65535)"},
        UnusableUrlCase{"PlainHttpToAnotherHost", "http://cfg.example/config.json",
                        "http://cfg.example/config.json",
                        "plain http is allowed only to a loopback host"},
        UnusableUrlCase{"PlainHttpUnderThePublicRule", "http://{server}/config.json",
                        "http://{server}/config.json", "plain http is not allowed: only https",
                        Networking::TargetRule::PublicHttps},
        UnusableUrlCase{"ThisMachineUnderThePublicRule", "https://{server}/config.json",
                        "https://{server}/config.json", "its host is this machine",
                        Networking::TargetRule::PublicHttps}),
    [](const auto& info) { return std::string(info.param.name); });

struct ServedDigestCase {
  const char* name;
  bool matching;
};

void PrintTo(const ServedDigestCase& c, std::ostream* os) { *os << c.name; }

class ServedDigestTest : public RealDownloadsTest,
                         public ::testing::WithParamInterface<ServedDigestCase> {};

// A product image counts as downloaded only when it has the configuration's digest.
TEST_P(ServedDigestTest, ProductImageMustMatchItsSha256) {
  const std::string image = MakeProductImage({{"readme", "product"}});
  ServeConfig({Product("checked", 1, Core::SHA256(GetParam().matching ? image : image + "x"))});
  server_.setReply("/p/checked.dmg", Reply::text(200, image));
  StartAndInstall();
  if (GetParam().matching) {
    EXPECT_FALSE(WaitForEnd());
    EXPECT_TRUE(events_.Named("PRODUCT_DOWNLOAD_ERROR").empty());
    EXPECT_TRUE(journal_.Has("Execute checked"));
    return;
  }
  ASSERT_TRUE(journal_.WaitFor(kRetryDialog));
  const auto errors = events_.Named("PRODUCT_DOWNLOAD_ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].at("DOWNLOAD_ERROR"), "Corrupted");
  EXPECT_FALSE(journal_.Has("Execute checked"));
  EXPECT_TRUE(log_.contains("Disk image of checked does not match its Sha256; removed"));
  for (const auto& file : boost::filesystem::directory_iterator(Util::GetTempDir())) {
    EXPECT_NE(file.path().extension(), ".dmg") << file.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServedDigestTest,
                         ::testing::Values(ServedDigestCase{"Matching", true},
                                           ServedDigestCase{"OfAnotherImage", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Orvane
