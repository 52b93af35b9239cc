#pragma once

#include "platform/base/RefCountable.h"
#include "platform/tracking/IApplicationTracker.h"

namespace Orvane::App {

// The tracker the download manager reports to when its caller gives none: it drops every event.
class NullApplicationTracker : public Tracking::IApplicationTracker {
 public:
  bool Initialize(Initializer) override { return false; }
  bool Deinitialize() override { return true; }
  bool IsInitialized() const override { return false; }
  bool TrackEvent(const std::string&, const std::map<std::string, std::string>&) override {
    return false;
  }
  bool TrackException(const std::string&, const std::string&, const std::string&) override {
    return false;
  }

  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  RefCountImpl counter_;
};

}  // namespace Orvane::App
