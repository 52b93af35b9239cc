#pragma once

#include "App/AssetFetchManager/Downloader/INetworkStateChecker.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::App {

// Offline while a marker file exists; always online with an empty marker path. For trying out
// offline behaviour by hand.
class NetworkStateEmulator : public INetworkStateChecker {
 public:
  explicit NetworkStateEmulator(ioPath marker) : marker_(std::move(marker)) {}
  int getState() const override { return !marker_.empty() && marker_.exists() ? Offline : Online; }

 private:
  const ioPath marker_;
};

}  // namespace Orvane::App
