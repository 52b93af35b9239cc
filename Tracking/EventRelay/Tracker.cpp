/*
 * Routes event calls to the current pipeline while another thread may be replacing it. Initialize
 * builds a complete pipeline first and swaps it in as its last step; Deinitialize swaps in null.
 * Each event call borrows the pipeline through a Lease, and replace waits until those leases are
 * returned before it destroys the old one. Failures derived from std::exception are logged,
 * reported and turned into a false result.
 */
#include "Tracking/EventRelay/Tracker.h"

#include <glog/logging.h>

#include <boost/core/demangle.hpp>
#include <stdexcept>

#include "Tracking/EventRelay/Impl/Pipeline.h"
#include "Tracking/EventRelay/Impl/TrackerImpl.h"
#include "platform/base/Exception.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"
#include "platform/tracking/IApplicationInfoProvider.h"

namespace Orvane::Tracking::Instant {
namespace {

constexpr const char* kExceptionType = "EventRelayException";

// typeid on the reference gives the dynamic type of the exception; only that type name is
// reported, without the message.
void Report(const std::exception& e) {
  Core::TrackException(kExceptionType, boost::core::demangle(typeid(e).name()));
}

std::string ModuleNameOf(const IApplicationTracker::Initializer& initializer) {
  if (initializer.moduleName) return *initializer.moduleName;
  if (!initializer.applicationInfoProvider) {
    throw AddStack(std::invalid_argument("Cant get module name, which is required"));
  }
  return initializer.applicationInfoProvider->getModuleName();
}

}  // namespace

boost::intrusive_ptr<IApplicationTracker> Tracker::GetInstance() {
  static const boost::intrusive_ptr<IApplicationTracker> instance(new Tracker);
  return instance;
}

Tracker::~Tracker() = default;

uint32_t Tracker::Release() const {
  const uint32_t remaining = counter_.ReleaseImpl();
  // The decision uses the local count, since no member may be touched once the object is deleted.
  if (remaining == 0) delete this;
  return remaining;
}

bool Tracker::Initialize(Initializer initializer) {
  std::lock_guard lifecycle(lifecycleMutex_);
  try {
    // Everything that can be wrong with the record is found before the store, the lock or a
    // thread is made.
    const std::string moduleName = ModuleNameOf(initializer);
    auto parameters = Impl::parseInitializationString(initializer.initializationString);
    std::shared_ptr<IScheduler> scheduler = initializer.scheduler;
    if (!scheduler) scheduler = BuildPipeline(PipelineSettings::Resolve(initializer));
    // Reached only when all the steps before it succeeded: an Initialize that fails while parsing
    // or building returns false and leaves the earlier pipeline taking events.
    replace(std::make_shared<Impl>(std::move(parameters), moduleName, std::move(scheduler)));
    return true;
  } catch (const std::exception& e) {
    LOG(ERROR) << "Failed to initialize tracker. Error: " << e.what();
    Report(e);
    return false;
  }
}

bool Tracker::Deinitialize() {
  std::lock_guard lifecycle(lifecycleMutex_);
  replace(nullptr);
  return true;
}

bool Tracker::IsInitialized() const {
  std::lock_guard lock(implMutex_);
  return impl_ != nullptr;
}

bool Tracker::TrackEvent(const std::string& name,
                         const std::map<std::string, std::string>& params) {
  return track("Failed to track event ", name, params);
}

bool Tracker::TrackException(const std::string& name, const std::string& key,
                             const std::string& value) {
  return track("Failed to track exception ", name, {{key, value}});
}

void Tracker::replace(std::shared_ptr<Impl> next) {
  std::shared_ptr<Impl> previous;
  {
    std::unique_lock lock(implMutex_);
    previous = std::exchange(impl_, std::move(next));
    // With two event calls in flight the count is 3 and falls to 1, this function's own copy, as
    // they finish; with no old pipeline it is 0. New calls already see the replacement, so the
    // count cannot rise again. Calling this from inside sendEvent would wait forever on that
    // call's own lease.
    released_.wait(lock, [&] { return previous.use_count() <= 1; });
  }
  // The old pipeline writes its queue and stops here, outside the lock, so events keep flowing
  // into the new one meanwhile.
  previous.reset();
}

// A copy of the current pipeline for one event call, given back under the lock so that replace
// can wait for it.
class Tracker::Lease {
 public:
  explicit Lease(Tracker& tracker) : tracker_(tracker) {
    std::lock_guard lock(tracker_.implMutex_);
    impl_ = tracker_.impl_;
  }
  ~Lease() {
    if (!impl_) return;
    {
      // The copy is dropped under the mutex so that the count cannot change between replace's
      // check and its sleep, which would lose the wakeup. It is never the last copy, because
      // replace still holds one, so no pipeline is destroyed here.
      std::lock_guard lock(tracker_.implMutex_);
      impl_.reset();
    }
    tracker_.released_.notify_all();
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  const std::shared_ptr<Impl>& get() const { return impl_; }

 private:
  Tracker& tracker_;
  std::shared_ptr<Impl> impl_;
};

bool Tracker::track(const char* failureText, const std::string& name,
                    const std::map<std::string, std::string>& params) {
  try {
    // Unwinding ends the lease before the handler runs, so logging and reporting a failure do not
    // hold up replace.
    const Lease impl(*this);
    if (!impl.get()) return false;
    impl.get()->sendEvent(name, params);
    // Means that the scheduler took the event, not that it was sent.
    return true;
  } catch (const std::exception& e) {
    LOG(WARNING) << failureText << Core::LogSafeText(name);
    Report(e);
    return false;
  }
}

}  // namespace Orvane::Tracking::Instant

extern "C" Orvane::Tracking::IApplicationTracker* GetInstance() {
  return Orvane::Tracking::Instant::Tracker::GetInstance().get();
}
