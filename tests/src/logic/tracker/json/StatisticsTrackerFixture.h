/*
 * Gives each test a new statistics tracker whose analytics side is a recorder the test can inspect
 * through analytics_. The tracker is created with the fixture but not started: a test calls
 * initialize() when it wants that.
 */
#pragma once

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <memory>

#include "src/logic/tracker/json/StatisticsTracker.h"
#include "src/utils/Settings.h"
#include "tests/src/logic/tracker/json/RecordingApplicationTracker.h"

namespace Orvane::Test {

// A statistics tracker over a recording analytics tracker, with every setting it reads unset.
class StatisticsTrackerFixture : public testing::Test {
 protected:
  static constexpr Settings::ID kReadSettings[] = {
      Settings::ID::BUNDLE_NAME,          Settings::ID::BUNDLE_VERSION, Settings::ID::CONFIG_NAME,
      Settings::ID::INSTALLER_VERSION,    Settings::ID::LOCALE,         Settings::ID::PRODUCT_ID,
      Settings::ID::PRODUCT_VERSION,      Settings::ID::VISITOR_ID,     Settings::ID::BUILD_NAME,
      Settings::ID::PRODUCT_DISPLAY_NAME, Settings::ID::HARDWARE_ID,    Settings::ID::MODULE_NAME,
      Settings::ID::USER_AGENT,
  };

  // The body runs after the members are built, so tracker_ already exists when the settings are
  // unset.
  StatisticsTrackerFixture() { UnsetReadSettings(); }
  ~StatisticsTrackerFixture() override { UnsetReadSettings(); }

  static void UnsetReadSettings() {
    for (const auto id : kReadSettings) Settings::Unset(id);
  }

  JsonStatisticsTracker::ApplicationTrackerSource source() const {
    // The lambda holds its own reference to the recorder, so it does not depend on the fixture's
    // lifetime, and each call hands out the same recorder.
    return [analytics = analytics_] {
      return boost::intrusive_ptr<Tracking::IApplicationTracker>(analytics);
    };
  }

  void initialize() { tracker_->Initialize("https://stats.example/collect", "key-1", "fw"); }

  // Must stay above tracker_: members are built in declaration order, and source() copies this
  // pointer while tracker_ is being built.
  const boost::intrusive_ptr<RecordingApplicationTracker> analytics_{
      new RecordingApplicationTracker};
  std::shared_ptr<IStatisticsTracker> tracker_ = StatisticsTracker::Create(source());
};

}  // namespace Orvane::Test
