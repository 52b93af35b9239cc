#pragma once

namespace Orvane {

// Decides what the user is asked when a product fails: the retry dialog now, once the install page
// shows, a silent retry, or giving up; and keeps what that takes (whether a question is on screen,
// how many retry dialogs of each kind were shown, whether one waits for the install page). Only
// decides: the caller shows what it is told. Belongs to the controller's logic thread; not safe for
// concurrent use.
class RetryPrompt {
 public:
  // Retry dialogs of each kind (download, install) per run; the next request gives up.
  static constexpr int kMaxRetryDialogs = 3;

  enum class Ask {
    kDialog,       // show the dialog now
    kAlreadyOpen,  // a question is on screen: its answer retries this product too
    kLater,        // nothing now: the download retry waits for the install page
    kSilently,     // retry at once without asking
    kGiveUp,       // the dialogs are used up: the no-connection message, or the end of the run
  };

  // A product's download failed and no product downloads any more.
  Ask DownloadFailed(bool onInstallPage);
  // A download retry waits for the install page (then asked with DownloadFailed(true)).
  bool DownloadRetryWaiting() const { return pending_; }
  // A product's install failed.
  Ask InstallFailed();
  // A product still running stopped its install: its own dialog, which counts as no retry.
  Ask ProductRunning();
  // The question on screen was answered (retry, cancel or skip).
  void Answered() { open_ = false; }

 private:
  Ask Claim(int& shown);

  bool open_ = false;
  // A download retry dialog waits for the install page; stays set once the page shows.
  bool pending_ = false;
  bool firstInstallFailure_ = true;
  int downloadDialogs_ = 0;
  int installDialogs_ = 0;
};

}  // namespace Orvane
