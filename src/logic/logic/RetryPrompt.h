#pragma once

namespace Orvane {

// Decides every question the user is asked about a failure, so that one at most is on screen: the
// retry dialog now, once the install page shows, a silent retry, or giving up; and the disk-space
// dialog when there is not enough room. Keeps what that takes (whether a question is on screen,
// how many retry dialogs of each kind were shown, whether one waits for the install page). The
// answer to the question on screen (Try Again) retries every failed product, so a failure while it
// is up is covered by it. Only decides: the caller shows what it is told. Belongs to the
// controller's logic thread; not safe for concurrent use.
class RetryPrompt {
 public:
  // Retry dialogs of each kind (download, install) per run; the next request gives up.
  static constexpr int kMaxRetryDialogs = 3;

  enum class Ask {
    kDialog,       // show the dialog now (the retry dialog, or the disk-space dialog for NoRoom)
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
  // There is not enough room on disk for the products: the disk-space dialog, which counts as no
  // retry.
  Ask NoRoom();
  // The question on screen was answered (retry, cancel or skip).
  void Answered() { open_ = false; }

 private:
  // A question not counted: kDialog, and it is open, unless one is open already.
  Ask Open();
  Ask Claim(int& shown);

  bool open_ = false;
  // A download retry dialog waits for the install page; stays set once the page shows.
  bool pending_ = false;
  bool firstInstallFailure_ = true;
  int downloadDialogs_ = 0;
  int installDialogs_ = 0;
};

}  // namespace Orvane
