#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "App/AssetFetchManager/AssetFetchManager.h"
#include "tests/App/AssetFetchManager/StateRecorder.h"
#include "tests/support/FileContent.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

namespace Orvane::App::Test {

// A private folder removed with the object.
using TempFolder = Orvane::Test::ScratchFolder;

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Bytes that show a truncated or shifted copy.
inline std::string patternedBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return body;
}

// A loopback server (plain or TLS, by the test parameter), a manager talking to it, and
// descriptors with files in a private folder. Members are declared so that the manager goes
// before the descriptors, bundles and recorders it points to.
class DownloadTest : public ::testing::TestWithParam<bool> {
 protected:
  using Status = IRemoteResource::DownloadStatus;
  using Error = IRemoteResource::DownloadError;
  using Priority = ISchedulableResource::SchedulePriority;
  using Order = ISchedulableResource::ScheduleOrder;

  static std::unique_ptr<Orvane::Test::LoopbackHttpServer> makeServer(bool tls) {
    if (!tls) return std::make_unique<Orvane::Test::LoopbackHttpServer>();
    const auto& certificates = Orvane::Test::TestCertificates::shared();
    return std::make_unique<Orvane::Test::LoopbackHttpServer>(certificates.serverCertFile(),
                                                              certificates.serverKeyFile());
  }

  AssetFetchManager::Params params() const {
    AssetFetchManager::Params p;
    p.threadCount = 3;
    p.caBundlePath = Orvane::Test::TestCertificates::shared().caCertFile().string();
    return p;
  }

  void start(AssetFetchManager::Dependencies dependencies = {}) { start(params(), dependencies); }
  void start(const AssetFetchManager::Params& p,
             AssetFetchManager::Dependencies dependencies = {}) {
    manager = std::make_unique<AssetFetchManager>();
    manager->init(p, dependencies);
    manager->startEventLoopThread();
  }

  // A descriptor as the installer makes them: temp = destination + ".tmp", policy Validate.
  ResourceDescriptor& descriptor(const std::string& name, const std::string& url) {
    ResourceDescriptor& d = descriptors.emplace_back();
    d.moveDestination = folder.path() / name;
    d.localFile = d.moveDestination;
    d.tempFile = folder.path() / (name + ".tmp");
    d.serverRelativePath = url;
    d.updatePolicy = static_cast<int>(UpdatePolicy::Validate);
    d.idPrefix = "test";
    d.idSuffix = name;
    return d;
  }

  ResourceDescriptorBundle& bundleOf(std::initializer_list<const ResourceDescriptor*> items) {
    ResourceDescriptorBundle& bundle = bundles.emplace_back();
    bundle.descriptors.insert(items.begin(), items.end());
    return bundle;
  }

  // Registers the bundle with the main scheduler and a new recorder.
  std::pair<IRemoteResource*, StateRecorder*> download(const ResourceDescriptorBundle& bundle) {
    StateRecorder& recorder = recorders.emplace_back();
    IRemoteResource* resource =
        manager->getMainScheduler()->registerAutoSchedule(&bundle, Priority::Normal, Order::Append);
    resource->registerEventHandler(&recorder, StateRecorder::everything());
    return {resource, &recorder};
  }

  // Only final files in the folder: no temporary file left behind.
  std::vector<std::string> filesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder folder;
  std::unique_ptr<Orvane::Test::LoopbackHttpServer> server = makeServer(GetParam());
  std::deque<ResourceDescriptor> descriptors;
  std::deque<ResourceDescriptorBundle> bundles;
  std::deque<StateRecorder> recorders;
  std::unique_ptr<AssetFetchManager> manager;
};

inline std::string protocolName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Https" : "Http";
}

}  // namespace Orvane::App::Test
