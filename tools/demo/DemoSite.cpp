/*
 * Packs demo products and serves them from a loopback site, next to a plain HTTP server that plays
 * the identity and statistics endpoints. The constructor does nearly all the work: for each
 * product it builds the image, hashes it and registers a handler, then it writes the resulting
 * URLs and hashes into the JSON configuration an installer starts from. The request getters
 * afterwards read what the two servers recorded.
 */
#include "tools/demo/DemoSite.h"

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base/Hash.h"
#include "tests/support/IdentityServer.h"
#include "tests/support/ProductImage.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/qt/SplashPicture.h"

namespace Orvane::Demo {
namespace {

using Json = nlohmann::json;
using Test::Reply;

// Each name is both a picture's file name and its key under "Splash", and its position selects the
// picture: "start" gets 0 and "ready" gets 3.
constexpr const char* kPages[] = {"start", "progress", "wait", "ready"};

// Values go in as text, numbers too: the first install_order becomes {"DefaultValue": "1"}.
Json Item(const std::string& value) { return Json{{"DefaultValue", value}}; }

}  // namespace

struct DemoSite::Impl {
  explicit Impl(const Options& options)
      : options(options),
        certificates(options.https ? std::make_optional<Test::TestCertificates>() : std::nullopt),
        site(certificates ? std::make_unique<Test::LoopbackHttpServer>(
                                certificates->serverCertFile(), certificates->serverKeyFile())
                          : std::make_unique<Test::LoopbackHttpServer>()) {}

  Options options;
  // Must stay declared before the site: members are initialised in declaration order, and the
  // site's constructor reads the certificate files.
  std::optional<Test::TestCertificates> certificates;
  std::unique_ptr<Test::LoopbackHttpServer> site;
  Test::IdentityServer identity;
  // GETs seen so far for each product image. A handler reaches its counter through a plain
  // pointer, and the atomic keeps the count right when requests overlap.
  std::map<std::string, std::unique_ptr<std::atomic<int>>> served;
};

DemoSite::DemoSite(const Options& options) : impl_(std::make_unique<Impl>(options)) {
  Test::LoopbackHttpServer& site = *impl_->site;
  Json installers = Json::array();
  int order = 0;
  for (const auto& id : options.products) {
    const std::string path = "/products/" + id + ".dmg";
    std::map<std::string, std::string> files;
    for (const auto& [name, content] : productFiles(id)) files[name] = content;
    // The configuration's hash and the handler's reply both come from this one string, so the
    // published SHA-256 matches the bytes served.
    const std::string image = Test::MakeProductImage(files);
    installers.push_back({{"id", Item(id)},
                          {"url", Item(site.url(path))},
                          {"display_name", Item("Orvane " + id)},
                          {"install_order", Item(std::to_string(++order))},
                          {"Sha256", Item(Core::SHA256(image))}});
    auto& count = impl_->served[id];
    count = std::make_unique<std::atomic<int>>(0);
    std::atomic<int>* requests = count.get();
    const int drops = options.productDrops;
    // fetch_add returns the count before this request: with productDrops at 2, the first two GETs
    // see 0 and 1 and are dropped, and the third sees 2 and gets the image. Other methods get the
    // image without being counted.
    site.setHandler(path, [image, requests, drops](const Test::RecordedRequest& request) {
      if (request.method == "GET" && requests->fetch_add(1) < drops) return Reply::drop();
      return Reply::text(200, image);
    });
  }
  Json splash = Json::object();
  int page = 0;
  for (const char* name : kPages) {
    const std::string path = std::string("/images/") + name + ".png";
    site.setReply(path, Reply::text(200, Test::SplashPicture(page++)));
    splash[name] = Item(site.url(path));
  }
  // A braced list turns into a JSON object when each of its entries is a pair starting with a
  // string; one entry of another shape would make that whole level an array.
  const Json config{
      {"configname", "orvane_demo"},
      {"data",
       {{"Installers", installers},
        {"MacSpecific", {{"BUNDLE_NAME", Item("framewright")}, {"BUNDLE_VERSION", Item("2.4.1")}}},
        {"Product", {{"version", Item("2.4.1")}, {"build_name", Item("orvane_demo")}}},
        {"Splash", splash},
        {"Statistics",
         {{"url", Item(impl_->identity.http().url("/statistics"))},
          {"id", Item("orvane-demo")},
          {"targetApplicationId", Item("framewright")}}}}}};
  site.setReply("/config.json", Reply::text(200, config.dump(2)));
  // Analytics go over plain http to loopback: the run's certificate authority is the download
  // adapter's alone, and the event sender trusts the system's store.
  impl_->identity.http().setReply("/statistics",
                                  Reply::text(200, R"({"success":true,"disabled":false})"));
  // The identifier given out here is part of the next path, so the two must change together.
  impl_->identity.answer("/generate", R"({"id":"demo-visitor-1"})");
  impl_->identity.answer("/used/demo-visitor-1", R"({"exist":true})");
  impl_->identity.answer("/link/batch", "{}");
}

DemoSite::~DemoSite() = default;

std::string DemoSite::configUrl() const { return impl_->site->url("/config.json"); }

std::string DemoSite::identityUrl() const { return impl_->identity.baseUrl(); }

std::filesystem::path DemoSite::caFile() const {
  return impl_->certificates ? impl_->certificates->caCertFile() : std::filesystem::path();
}

// Both paths contain the identifier, so products unpacked into one folder do not overwrite each
// other's files.
std::vector<std::pair<std::string, std::string>> DemoSite::productFiles(const std::string& id) {
  return {{"bin/" + id, "#!/bin/sh\necho 'Orvane " + id + ", installed by the demo'\n"},
          {"share/" + id + "/README", "Orvane " + id + " demo product.\n"}};
}

std::vector<Test::RecordedRequest> DemoSite::statisticsRequests() const {
  return impl_->identity.http().requestsTo("/statistics");
}

std::vector<Test::RecordedRequest> DemoSite::identityRequests() const {
  // The same server also takes the statistics posts.
  std::vector<Test::RecordedRequest> requests = impl_->identity.requests();
  // Erases from the local list, so the server's own record stays whole for later calls.
  std::erase_if(requests, [](const Test::RecordedRequest& request) {
    return !request.path.starts_with(Test::IdentityServer::kBasePath);
  });
  return requests;
}

// The path has to be spelled as the constructor registered it, or the count is for another
// address.
std::size_t DemoSite::productRequests(const std::string& id) const {
  return impl_->site->requestCount("/products/" + id + ".dmg");
}

}  // namespace Orvane::Demo
