/*
 * Keeps a journal of splash callbacks that tests compare as text and by thread. The overrides turn
 * their arguments into one line and pass it to Record, which appends it under a mutex, so
 * callbacks may arrive from several threads at once. Texts and Calls return copies taken under the
 * same lock, and Clear empties the journal between the steps of a test.
 */
#pragma once

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "src/splash/ISplashEventObserver.h"
#include "tests/src/splash/PageText.h"

namespace Orvane {

// Records every callback as a line like "OnScreenShown(PROGRESS,true)" with the thread it arrived
// on.
class RecordingObserver : public ISplashEventObserver {
 public:
  struct Call {
    std::string text;
    std::thread::id thread;
  };

  // When set, OnStartButtonPressed throws this text as a std::runtime_error ("" throws an int).
  std::optional<std::string> throwOnStart;

  void OnStartButtonPressed() override {
    Record("OnStartButtonPressed()");
    // The line is recorded before the throw, so a failing press still appears in the journal.
    // throwOnStart is read without the mutex, so set it only while no other thread can press
    // start; it stays in force for later presses until it is reset.
    if (throwOnStart) {
      if (throwOnStart->empty()) throw 42;
      throw std::runtime_error(*throwOnStart);
    }
  }
  void OnReadyButtonPressed() override { Record("OnReadyButtonPressed()"); }
  void OnExitButtonPressed(ISplash::Page page, const std::string& reason) override {
    Record("OnExitButtonPressed(" + PageText(page) + "," + reason + ")");
  }
  void OnEulaOpenSucceeded() override { Record("OnEulaOpenSucceeded()"); }
  void OnEulaOpenFailed() override { Record("OnEulaOpenFailed()"); }
  void OnEulaShown() override { Record("OnEulaShown()"); }
  void OnEulaHidden() override { Record("OnEulaHidden()"); }
  void OnSkipPressed() override { Record("OnSkipPressed()"); }
  void OnRetryPressed() override { Record("OnRetryPressed()"); }
  void OnCancelPressed() override { Record("OnCancelPressed()"); }
  void OnSelectInstallFolderPressed() override { Record("OnSelectInstallFolderPressed()"); }
  void OnConsentCheckboxStateChanged(bool checked) override {
    Record(std::string("OnConsentCheckboxStateChanged(") + (checked ? "true" : "false") + ")");
  }
  void OnScreenShown(ISplash::Page page, bool hasImage) override {
    Record("OnScreenShown(" + PageText(page) + "," + (hasImage ? "true" : "false") + ")");
  }
  void OnScreenImageAdded(ISplash::Page page) override {
    Record("OnScreenImageAdded(" + PageText(page) + ")");
  }
  void OnSomethingWrongPopupShown(const std::string& reason) override {
    Record("OnSomethingWrongPopupShown(" + reason + ")");
  }

  std::vector<std::string> Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& call : calls_) texts.push_back(call.text);
    return texts;
  }

  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Empties the journal only; throwOnStart keeps its value.
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  void Record(std::string text) {
    std::lock_guard lock(mutex_);
    // Takes the id of the thread running this line, so Record has to be called directly from the
    // callback and not handed to another thread.
    calls_.push_back({std::move(text), std::this_thread::get_id()});
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace Orvane
