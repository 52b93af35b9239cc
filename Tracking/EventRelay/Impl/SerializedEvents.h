#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Tracking/EventRelay/IStorage.h"

namespace Orvane::Tracking::Instant {

// Texts handed out by Storage::pop with what to do on commit (delete the files) and on release
// (forget them so that later pops hand them out again). Used by one thread.
class SerializedEvents final : public ISerializedEvents {
 public:
  SerializedEvents(std::vector<std::string> texts, std::function<bool()> commitFiles,
                   std::function<void()> releaseFiles);
  // Releases the files unless they were committed.
  ~SerializedEvents() override;
  SerializedEvents(const SerializedEvents&) = delete;
  SerializedEvents& operator=(const SerializedEvents&) = delete;

  const std::vector<std::string>& get() const override { return texts_; }
  bool commit() override;

 private:
  const std::vector<std::string> texts_;
  std::function<bool()> commitFiles_;
  const std::function<void()> releaseFiles_;
};

}  // namespace Orvane::Tracking::Instant
