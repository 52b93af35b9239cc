/*
 * Carries the splash window's behaviour between the controller, the toolkit view and the settings.
 * Controller calls reach the view through RunSync, user events reach the observer on the main
 * thread, and setting changes are posted to ApplyLocale or ApplyInstallerInfo. Dialogs are rows of
 * kDialogs, which ShowDialog puts up and Answer turns into a callback. The page and the image
 * flags are atomics shared between threads; the other changing state belongs to the main thread. A
 * failure in a task or guarded handler is recorded by Fail, which stops the loop, and RunSplash
 * reports it afterwards.
 */
#include "src/splash/SplashCore.h"

#include <glog/logging.h>

#include <array>
#include <atomic>
#include <boost/algorithm/string/replace.hpp>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <typeinfo>
#include <vector>

#include "platform/crash/TrackException.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"

namespace Orvane {

namespace {

constexpr const char* kInitialTitle = "Installer";
constexpr const char* kUserReason = "USER";
constexpr const char* kUnknownError = "Unknown error";
constexpr const char* kVersionMarker = "__PRODUCT_VERSION__";
// Shared by the retry dialog and the program-is-running dialog, which both name a product.
constexpr const char* kRetryProductMarker = "__RETRY_PRODUCT__";
constexpr const char* kRequiredSpaceMarker = "__REQUIRED_SPACE__";
constexpr const char* kEnglishLocale = "en-US";

// Alert answers: 1000 + the index of the button in the order it was added.
constexpr int kFirstButton = 1000;

// The dialogs the window puts up, as indexes of kDialogs.
enum class Dialog : std::size_t {
  kNoConnection,
  kRetry,
  kAlreadyRunning,
  kDiskSpace,
  kProgramRunning,
  kCloseConfirmation,
};

// A fixed text, or a translation: in the locale of the moment, or in English.
struct Words {
  const char* fixed = nullptr;
  TranslaterText key = TranslaterText::NONE;
  bool english = false;
};

constexpr Words Fixed(const char* text) { return {text}; }
constexpr Words Translated(TranslaterText key) { return {nullptr, key}; }
constexpr Words English(TranslaterText key) { return {nullptr, key, true}; }

// A fixed text wins over the key. The translation is looked up at the call, so Translated follows
// a language change up to that moment, while English gives the observer the same reason whatever
// the window's language.
std::string Say(const Words& words) {
  if (words.fixed) return words.fixed;
  return words.english ? Translater::GetLocalizedText(words.key, kEnglishLocale)
                       : Translater::GetText(words.key);
}

// What a button tells the observer.
enum class Reply { kNothing, kRetry, kCancel, kExit };

// Whether a request for a dialog shows it.
enum class Repeat {
  kAlways,
  kNotWhileOpen,  // dropped while the dialog is up
  kOnce,          // once per splash
};

constexpr std::size_t kMaxButtons = 3;

// One row holds all that differs between dialogs. Keep buttonCount within kMaxButtons and
// dismissButton below buttonCount, since both decide which entry of replies is read. Replies left
// out are kNothing, and exitReason is read only for a kExit reply, so a row with such a reply must
// set it.
struct DialogKind {
  Dialog dialog{};
  Repeat repeat = Repeat::kAlways;
  ISplashView::AlertStyle style = ISplashView::AlertStyle::Informational;
  Words message{};
  const char* marker = nullptr;  // replaced in the message by the request's argument
  std::array<Words, kMaxButtons> buttons{};
  std::size_t buttonCount = 1;
  bool buttonsOfFirstLocale = false;  // titles taken once, when the window is built
  std::size_t dismissButton = 0;      // the button that closing it without one stands for
  std::array<Reply, kMaxButtons> replies{};
  std::optional<Words> shownReason{};  // OnSomethingWrongPopupShown before it shows
  Words exitReason{};                  // of Reply::kExit
  bool enablesCloseButton = false;     // gives the close button back, shown or not
};

using Key = TranslaterText;

// The order of buttons is also the order of replies. For the disk space row, answer 1001 is button
// 1, Try Again, and gives kRetry; an alert closed without a button falls to dismissButton 0,
// Cancel, and gives kExit with that row's exitReason.
constexpr std::array<DialogKind, 6> kDialogs{{
    {.dialog = Dialog::kNoConnection,
     .repeat = Repeat::kOnce,
     .style = ISplashView::AlertStyle::Warning,
     .message = Translated(Key::NO_INTERNET),
     .buttons = {Translated(Key::OK)},
     .replies = {Reply::kExit},
     .shownReason = English(Key::NO_INTERNET),
     .exitReason = English(Key::NO_INTERNET)},
    {.dialog = Dialog::kRetry,
     .repeat = Repeat::kNotWhileOpen,
     .message = Translated(Key::SOMETHING_WENT_WRONG),
     .marker = kRetryProductMarker,
     .buttons = {Translated(Key::TRY_AGAIN), Translated(Key::SKIP), Translated(Key::CANCEL)},
     .buttonCount = 3,
     .buttonsOfFirstLocale = true,
     .dismissButton = 2,
     .replies = {Reply::kRetry, Reply::kCancel, Reply::kCancel},
     .shownReason = Fixed("Retry dialog shown")},
    {.dialog = Dialog::kAlreadyRunning,
     .message = Fixed("Installer Already Running Dialog"),
     .buttons = {Fixed("Ok")},
     .shownReason = Fixed("Already running dialog shown")},
    {.dialog = Dialog::kDiskSpace,
     .repeat = Repeat::kNotWhileOpen,
     .message = Translated(Key::NOT_ENOUGH_SPACE),
     .marker = kRequiredSpaceMarker,
     .buttons = {Translated(Key::CANCEL), Translated(Key::TRY_AGAIN)},
     .buttonCount = 2,
     .buttonsOfFirstLocale = true,
     .replies = {Reply::kExit, Reply::kRetry},
     .exitReason = Fixed("There is not enough space on drive")},
    // A product that still runs stops its install, and the close button is off while products
    // install: the dialog and the close button let the user try again or end the run.
    {.dialog = Dialog::kProgramRunning,
     .repeat = Repeat::kNotWhileOpen,
     .message = Translated(Key::INSTALLATION_PAUSED),
     .marker = kRetryProductMarker,
     .buttons = {Translated(Key::TRY_AGAIN), Translated(Key::CANCEL)},
     .buttonCount = 2,
     .dismissButton = 1,
     .replies = {Reply::kRetry, Reply::kExit},
     .shownReason = Fixed("Program is running dialog shown"),
     .exitReason = Fixed("Program is running dialog cancelled"),
     .enablesCloseButton = true},
    {.dialog = Dialog::kCloseConfirmation,
     .message = Translated(Key::CANCEL_INSTALLATION_QUESTION),
     .buttons = {Translated(Key::CONTINUE), Translated(Key::CLOSE_DIALOG_YES)},
     .buttonCount = 2,
     .replies = {Reply::kNothing, Reply::kExit},
     .exitReason = Fixed(kUserReason)},
}};

constexpr std::size_t Index(Dialog dialog) { return static_cast<std::size_t>(dialog); }

// Evaluated at compile time, so a row out of place stops the build instead of showing the wrong
// dialog. An entry left unfilled at the end fails too: its dialog is 0, which does not match its
// position.
constexpr bool IndexedByDialog() {
  for (std::size_t i = 0; i < kDialogs.size(); ++i) {
    if (Index(kDialogs[i].dialog) != i) return false;
  }
  return true;
}
static_assert(IndexedByDialog(), "kDialogs is listed in the order of Dialog");

const DialogKind& KindOf(Dialog dialog) { return kDialogs[Index(dialog)]; }

std::vector<std::string> ButtonTitles(const DialogKind& kind) {
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < kind.buttonCount; ++i) titles.push_back(Say(kind.buttons[i]));
  return titles;
}

// Indexes for ISplashView::ShowPage, a numbering separate from the ISplash::Page values the
// controller uses.
constexpr int kStartTab = 0;
constexpr int kInstallTab = 1;
constexpr int kLicenceTab = 2;

// Decimal megabytes, not units of 1048576 bytes.
constexpr std::int64_t kBytesPerMegabyte = 1000000;

std::string Text(TranslaterText key) { return Translater::GetText(key); }

// Both of these pages are shown on the view's single install page, so they share its image area;
// images of other pages are stored but not put on screen.
bool IsInstallPage(ISplash::Page page) {
  return page == ISplash::PROGRESS || page == ISplash::WAIT;
}

}  // namespace

// Registers itself with the view, the settings and the dispatcher, each of which then holds a way
// to call it; the destructor has to undo all three.
class SplashCore::Impl final : public ISplashViewEvents, public ISettingsObserver {
 public:
  Impl(ISplashEventObserver& observer, std::unique_ptr<IMainThread> mainThread,
       std::unique_ptr<ISplashView> view, Environment environment)
      : observer_(observer),
        ownedMainThread_(std::move(mainThread)),
        ownedView_(std::move(view)),
        mainThread_(*ownedMainThread_),
        view_(*ownedView_),
        environment_(std::move(environment)) {
    view_.SetEvents(this);
    mainThread_.SetFailureHandler([this](std::exception_ptr failure) { Fail(failure); });
    view_.SetWindowTitle(kInitialTitle);
    // These titles are taken before LOCALE is set below and stay the same after later language
    // changes.
    for (const auto& kind : kDialogs) {
      if (kind.buttonsOfFirstLocale) firstLocaleButtons_[Index(kind.dialog)] = ButtonTitles(kind);
    }
    FillLanguages();
    // Registered before the settings are written, so the LOCALE change made below arrives in
    // ApplyLocale, which sets only the window title while constructing_ is true. The licence and
    // the texts follow explicitly.
    Settings::RegisterObserver(this);
    try {
      Settings::Set(Settings::LOCALE, std::any(Translater::GetDefaultLocale()));
      Settings::Set(Settings::INSTALL_FOLDER, std::any(environment_.installFolder));
      view_.SetLicence(ReadLicence());
      view_.SetTexts(CurrentTexts());
    } catch (...) {
      // No destructor runs for a splash that was never made: the settings must forget it here.
      Settings::UnregisterObserver(this);
      throw;
    }
    // From here on a LOCALE change refreshes the licence and the texts as well as the title.
    constructing_ = false;
  }

  // Cuts the routes back into this object while its members still exist. After this body, alive_
  // expires before the view and the dispatcher are destroyed, because members go in reverse order
  // of declaration; a late task or answer therefore sees it expired.
  ~Impl() override {
    Settings::UnregisterObserver(this);
    view_.SetEvents(nullptr);
    mainThread_.SetFailureHandler(nullptr);
  }

  void RunSplash() {
    // If showing the window fails, Fail requests a stop before the loop has begun, and RunLoop
    // then returns after the tasks already queued.
    Guard([this] { view_.ShowWindow(); });
    mainThread_.RunLoop();
    // Reported only once the dispatcher is closed: RunSync now returns at once on other threads,
    // so the observer may wait for a thread that is calling the splash.
    if (failureReason_) {
      NotifyFromCaller([&] { observer_.OnExitButtonPressed(CurrentPage(), *failureReason_); });
    }
    view_.HideWindow();
  }

  void SetPage(Page page) {
    // Stored before the window work, so a main-thread task that reads CurrentPage in the meantime
    // already sees the new page.
    page_ = page;
    mainThread_.RunSync([this, page] { ShowPageImage(page); });
    // Only bytes handed over count as an image, not a default that was merely asked for.
    // SetPage(WAIT) before any SetProgressImage(WAIT) reports false; pages other than these three
    // report true.
    const bool hasImage = page == START      ? startStored_.load()
                          : page == PROGRESS ? progressStored_.load()
                          : page == WAIT     ? waitStored_.load()
                                             : true;
    NotifyFromCaller([&] { observer_.OnScreenShown(page, hasImage); });
  }

  void UpdateProgress(int percent) {
    mainThread_.RunSync(
        [this, percent = static_cast<std::int64_t>(percent)] { ApplyProgress(percent); });
  }

  void UpdateInstallerInfo() {
    mainThread_.RunSync([this] { ApplyInstallerInfo(); });
  }

  void Close() {
    // The observer hears of the exit before the loop is told to end. NotifyFromCaller swallows
    // what it throws, so the stop request is made in either case.
    NotifyFromCaller([this] { observer_.OnExitButtonPressed(CurrentPage(), kUserReason); });
    mainThread_.RequestStop();
  }

  void SetMainImage(std::string bytes) {
    mainThread_.RunSync(
        [this, bytes = std::move(bytes)]() mutable { images_[START] = std::move(bytes); });
    // Set even when the loop has ended and the task above was skipped, as the callbacks go on
    // without the window.
    startStored_ = true;
    // Announced only when a default was asked for earlier: without a preceding SetDefaultMainImage
    // the image is stored silently.
    if (startDefault_) NotifyFromCaller([this] { observer_.OnScreenImageAdded(START); });
  }

  void SetDefaultMainImage() { startDefault_ = true; }

  void SetProgressImage(Page page, std::string bytes) {
    mainThread_.RunSync([this, page, bytes = std::move(bytes)]() mutable {
      images_[page] = std::move(bytes);
      // Shows the image of the current page, not necessarily the one just stored. An image for
      // WAIT that arrives during PROGRESS stays in images_ until SetPage(WAIT) shows it.
      ShowPageImage(CurrentPage());
    });
    if (!IsInstallPage(page)) return;
    auto& stored = page == PROGRESS ? progressStored_ : waitStored_;
    const auto& byDefault = page == PROGRESS ? progressDefault_ : waitDefault_;
    stored = true;
    // Announced when the image takes the place of a default or belongs to the page now current;
    // otherwise the later SetPage reports it through hasImage.
    if (byDefault || CurrentPage() == page) {
      NotifyFromCaller([this, page] { observer_.OnScreenImageAdded(page); });
    }
  }

  void SetDefaultProgressImage(Page page) {
    if (page == PROGRESS) progressDefault_ = true;
    if (page == WAIT) waitDefault_ = true;
  }

  void SetCloseButtonState(ButtonState state) {
    // The enum has a fixed underlying type, so a caller can pass any 32-bit value; without this
    // check an unknown one would disable the button.
    if (state != ENABLED && state != DISABLED) return;
    mainThread_.RunSync([this, enabled = state == ENABLED] { EnableCloseButton(enabled); });
  }

  // Main thread. The message names `argument` where the dialog's text has its marker. Whether to
  // ask at all is the controller's choice; the window only drops a request for a guarded dialog
  // that is up, as ISplash promises.
  void ShowDialog(Dialog dialog, const std::string& argument = {}) {
    const DialogKind& kind = KindOf(dialog);
    // Done before the guard below, so a request that is dropped because the dialog is already up
    // still gives the button back.
    if (kind.enablesCloseButton) EnableCloseButton(true);
    bool& up = up_[Index(dialog)];
    if (kind.repeat != Repeat::kAlways && up) return;
    // For a kOnce dialog this stays true for good, because the answer clears it only for
    // kNotWhileOpen.
    up = kind.repeat != Repeat::kAlways;
    if (kind.shownReason) observer_.OnSomethingWrongPopupShown(Say(*kind.shownReason));
    std::string message = Say(kind.message);
    if (kind.marker) boost::algorithm::replace_all(message, kind.marker, argument);
    ISplashView::Alert alert{
        kind.style, std::move(message),
        kind.buttonsOfFirstLocale ? firstLocaleButtons_[Index(dialog)] : ButtonTitles(kind),
        kind.dismissButton};
    // The reference to kind may outlive this call because it points into the static kDialogs
    // table. The weak pointer is tested before this is used, since the answer can arrive after the
    // splash is gone.
    view_.ShowAlert(alert, [this, alive = std::weak_ptr<void>(alive_), &kind](int answer) {
      if (alive.expired()) return;
      // An alert that went away without a button counts as its dismiss button, so every question
      // the controller waits on gets its answer.
      const bool onButton =
          answer >= kFirstButton && answer < kFirstButton + static_cast<int>(kind.buttonCount);
      // With three buttons, answers 1000 to 1002 select buttons 0 to 2. In the retry dialog, -1 or
      // 1003 selects dismissButton 2, which is Cancel.
      const std::size_t button =
          onButton ? static_cast<std::size_t>(answer - kFirstButton) : kind.dismissButton;
      Guard([&] { Answer(kind, kind.replies[button]); });
      // Cleared after the observer has returned, also when it threw, since Guard catches that. A
      // request for the same guarded dialog made inside the callback is therefore still dropped.
      if (kind.repeat == Repeat::kNotWhileOpen) up_[Index(kind.dialog)] = false;
    });
  }

  void Answer(const DialogKind& kind, Reply reply) {
    switch (reply) {
      case Reply::kRetry:
        observer_.OnRetryPressed();
        break;
      case Reply::kCancel:
        observer_.OnCancelPressed();
        break;
      case Reply::kExit:
        // Only tells the observer; the loop runs on until Close. The exit reasons in the table are
        // fixed or English, so the reported text does not depend on the chosen language.
        observer_.OnExitButtonPressed(CurrentPage(), Say(kind.exitReason));
        break;
      case Reply::kNothing:
        break;
    }
  }

  void ShowDialogSync(Dialog dialog, std::string argument = {}) {
    mainThread_.RunSync(
        [this, dialog, argument = std::move(argument)] { ShowDialog(dialog, argument); });
  }

  // ISplashViewEvents, on the main thread.
  void OnInstallClicked() override {
    Guard([this] {
      // The page changes before the callback, so the window is already on the install page when
      // the controller starts its work.
      view_.ShowPage(kInstallTab);
      observer_.OnStartButtonPressed();
    });
  }

  void OnConsentToggled(bool checked) override {
    Guard([this, checked] {
      // Remembered because ApplyInstallerInfo sets the Install button again and must restore the
      // user's choice.
      consent_ = checked;
      view_.SetInstallEnabled(checked);
      observer_.OnConsentCheckboxStateChanged(checked);
    });
  }

  void OnLicenceLinkClicked() override {
    Guard([this] {
      view_.ShowPage(kLicenceTab);
      observer_.OnEulaShown();
    });
  }

  // OK on the licence page goes straight to the installation, with no return to the start page.
  void OnLicenceOkClicked() override { OnInstallClicked(); }

  void OnLicenceBackClicked() override {
    Guard([this] {
      view_.ShowPage(kStartTab);
      observer_.OnEulaHidden();
    });
  }

  void OnLanguageChosen(int index) override {
    if (index < 0 || index >= static_cast<int>(localeCodes_.size())) return;
    // Only the setting is written here. The window follows through OnSettingsChanged and
    // ApplyLocale, the same path as a change made elsewhere.
    Guard([this, index] { Settings::Set(Settings::LOCALE, std::any(localeCodes_[index])); });
  }

  void OnCloseRequested() override {
    Guard([this] {
      // A request that arrives while the button is disabled is ignored here, whatever the view
      // lets through.
      if (closeEnabled_) ShowDialog(Dialog::kCloseConfirmation);
    });
  }

  // ISettingsObserver, on the thread that changed the setting. The window work is posted, never
  // waited for: this runs under the settings' notification lock, and the main thread may itself be
  // waiting for that lock.
  void OnSettingsChanged(Settings::ID id, const std::any&) override {
    IMainThread::Task work;
    if (id == Settings::LOCALE) {
      work = [this] { ApplyLocale(); };
    } else if (id == Settings::PRODUCT_DISPLAY_NAME || id == Settings::PRODUCT_VERSION) {
      work = [this] { ApplyInstallerInfo(); };
    } else {
      return;
    }
    // On the main thread the work runs inside this call; from another thread it is queued. The
    // work holds a plain this, so the alive check must come first.
    mainThread_.Post([alive = std::weak_ptr<void>(alive_), work = std::move(work)] {
      if (!alive.expired()) work();
    });
  }

 private:
  Page CurrentPage() const { return static_cast<Page>(page_.load()); }

  // Runs a main-thread reaction to the user; a failure in it ends the loop like a failure inside
  // RunSplash.
  template <typename F>
  void Guard(F&& work) {
    try {
      work();
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  // Callbacks fired on the caller's thread must not throw into it: report and go on.
  template <typename F>
  void NotifyFromCaller(F&& notify) {
    try {
      notify();
    } catch (const std::exception& e) {
      LOG(ERROR) << "Splash observer failed: " << e.what();
      Core::TrackException(typeid(e).name(), e.what());
    } catch (...) {
      LOG(ERROR) << "Splash observer failed with an unknown exception";
    }
  }

  // Main thread: records the first failure's reason and ends the loop; RunSplash reports it.
  void Fail(std::exception_ptr failure) {
    std::string reason = kUnknownError;
    try {
      // Rethrowing is how the type and text behind an exception_ptr are reached; anything not
      // derived from std::exception keeps the unknown-error reason.
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      reason = e.what();
      Core::TrackException(typeid(e).name(), e.what());
    } catch (...) {
    }
    LOG(ERROR) << "Splash window failed: " << reason;
    // The first failure is kept as the cause; failures that follow while the loop is ending are
    // only logged and tracked.
    if (!failureReason_) failureReason_ = reason;
    mainThread_.RequestStop();
  }

  void EnableCloseButton(bool enabled) {
    closeEnabled_ = enabled;
    view_.SetCloseButtonEnabled(enabled);
  }

  void FillLanguages() {
    localeCodes_ = Translater::GetLocales();
    std::vector<std::string> names;
    int selected = 0;
    for (const auto& code : localeCodes_) {
      // The size before the push is this code's index: a default locale in third place gives 2. If
      // the default is not listed, the first entry stays selected.
      if (code == Translater::GetDefaultLocale()) selected = static_cast<int>(names.size());
      names.push_back(Translater::GetLocalizedText(TranslaterText::LANGUAGE_NAME, code));
    }
    view_.SetLanguages(names, selected);
  }

  std::string ReadLicence() const {
    return environment_.readLicence ? environment_.readLicence() : std::string();
  }

  static std::string ProductVersion() {
    // The setting is held as a std::any; a value of another type gives an empty version instead of
    // failing every refresh of the texts.
    try {
      return Settings::Get<std::string>(Settings::PRODUCT_VERSION, "");
    } catch (const std::bad_any_cast&) {
      return {};
    }
  }

  ISplashView::Texts CurrentTexts() const {
    ISplashView::Texts texts;
    // Until the first ApplyInstallerInfo, or a language change after construction, the bare
    // version is shown without its translated wording.
    texts.version = versionTranslated_
                        ? boost::algorithm::replace_all_copy(Text(TranslaterText::PRODUCT_VERSION),
                                                             kVersionMarker, ProductVersion())
                        : ProductVersion();
    texts.selectLanguage = Text(TranslaterText::SELECT_LANGUAGE);
    texts.install = Text(TranslaterText::INSTALL);
    texts.acceptEula = Text(TranslaterText::ACCEPT_EULA);
    // INSTALLING is the status while downloading_ is true, and COPYING_FILES takes over once
    // ApplyProgress has cleared it.
    texts.status = Text(downloading_ ? TranslaterText::INSTALLING : TranslaterText::COPYING_FILES);
    texts.eulaOk = Text(TranslaterText::EULA_OK);
    texts.back = Text(TranslaterText::BACK);
    return texts;
  }

  // The licence is read again here only: every other refresh leaves it, and its reader's place,
  // alone.
  void ApplyLocale() {
    view_.SetWindowTitle(Text(TranslaterText::WINDOW_TITLE));
    // The constructor sets the licence and the texts itself right after the LOCALE change, so
    // doing it here would load both twice.
    if (constructing_) return;
    versionTranslated_ = true;
    view_.SetLicence(ReadLicence());
    view_.SetTexts(CurrentTexts());
  }

  void ApplyInstallerInfo() {
    view_.SetWindowTitle(Text(TranslaterText::WINDOW_TITLE));
    versionTranslated_ = true;
    view_.ShowStartControls();
    // Follows the reveal of the controls so that Install matches the checkbox: it stays disabled
    // until the user has consented.
    view_.SetInstallEnabled(consent_);
    view_.SetTexts(CurrentTexts());
  }

  void ApplyProgress(std::int64_t percent) {
    // The unsigned cast folds negative values into the upper range: -1 becomes
    // 18446744073709551615, which is not below 100, so it takes the same path as 100.
    const auto value = static_cast<std::uint64_t>(percent);
    if (value < 100) {
      view_.SetDownloadProgress(static_cast<int>(value));
      return;
    }
    // Makes the switch happen once: a second report of 100 or more changes nothing.
    if (!downloading_) return;
    // Cleared before CurrentTexts is called, which picks the status text by this flag.
    downloading_ = false;
    view_.ShowInstallationProgress();
    view_.SetTexts(CurrentTexts());
  }

  void ShowPageImage(Page page) {
    if (!IsInstallPage(page)) return;
    // A page with no stored image leaves the picture on screen as it is.
    if (auto image = images_.find(page); image != images_.end()) {
      view_.ShowInstallImage(image->second);
    }
  }

  ISplashEventObserver& observer_;
  // The view goes before the main thread that serves it.
  const std::unique_ptr<IMainThread> ownedMainThread_;
  const std::unique_ptr<ISplashView> ownedView_;
  // These references are bound from the owned pointers above and must stay declared after them,
  // because members are initialised in order of declaration.
  IMainThread& mainThread_;
  ISplashView& view_;
  const Environment environment_;
  // Expires with this object; tasks and answers that may outlive it check it first.
  const std::shared_ptr<void> alive_ = std::make_shared<int>(0);

  // Written by the calling threads of ISplash.
  std::atomic<std::int32_t> page_{0};
  // The default flags record that a default image was asked for, the stored flags that bytes were
  // handed over; the first decide whether OnScreenImageAdded fires, the second what SetPage
  // reports.
  std::atomic<bool> startDefault_{false};
  std::atomic<bool> progressDefault_{false};
  std::atomic<bool> waitDefault_{false};
  std::atomic<bool> startStored_{false};
  std::atomic<bool> progressStored_{false};
  std::atomic<bool> waitStored_{false};

  // Main thread only.
  std::map<int, std::string> images_;
  // In the order of the names given to the language box, so the index the view reports selects the
  // code directly.
  std::vector<std::string> localeCodes_;
  // Filled only for the kinds marked buttonsOfFirstLocale; the other entries stay empty and
  // ShowDialog does not read them.
  std::array<std::vector<std::string>, kDialogs.size()> firstLocaleButtons_;
  // Which guarded dialogs are up (or, for a once-only dialog, were shown).
  std::array<bool, kDialogs.size()> up_{};
  std::optional<std::string> failureReason_;
  bool constructing_ = true;
  bool versionTranslated_ = false;
  bool downloading_ = true;
  bool consent_ = false;
  bool closeEnabled_ = true;
};

SplashCore::SplashCore(ISplashEventObserver& observer, std::unique_ptr<IMainThread> mainThread,
                       std::unique_ptr<ISplashView> view, Environment environment)
    : impl_(std::make_unique<Impl>(observer, std::move(mainThread), std::move(view),
                                   std::move(environment))) {}

SplashCore::~SplashCore() = default;

void SplashCore::RunSplash() { impl_->RunSplash(); }
void SplashCore::SetPage(Page page) { impl_->SetPage(page); }
void SplashCore::UpdateProgress(int percent) { impl_->UpdateProgress(percent); }
void SplashCore::UpdateInstallerInfo() { impl_->UpdateInstallerInfo(); }
void SplashCore::Close() { impl_->Close(); }
void SplashCore::SetMainImage(std::string bytes) { impl_->SetMainImage(std::move(bytes)); }
void SplashCore::SetDefaultMainImage() { impl_->SetDefaultMainImage(); }
void SplashCore::SetProgressImage(Page page, std::string bytes) {
  impl_->SetProgressImage(page, std::move(bytes));
}
void SplashCore::SetDefaultProgressImage(Page page) { impl_->SetDefaultProgressImage(page); }
void SplashCore::SetDefaultText(const std::string&) {}
void SplashCore::SetCloseButtonState(ButtonState state) { impl_->SetCloseButtonState(state); }
void SplashCore::ShowNoConnectionError() { impl_->ShowDialogSync(Dialog::kNoConnection); }
void SplashCore::ShowRetryDialog(const std::string& product, ProcessState) {
  impl_->ShowDialogSync(Dialog::kRetry, product);
}
void SplashCore::ShowPlatformRequiredDialog(const std::string&) {}
void SplashCore::ShowInstallerAlreadyRunningDialog(const std::string&) {
  impl_->ShowDialogSync(Dialog::kAlreadyRunning);
}
void SplashCore::ShowNotEnoughDiskSpaceDialog(const std::string&, unsigned long long requiredBytes,
                                              unsigned long long availableBytes) {
  impl_->ShowDialogSync(Dialog::kDiskSpace,
                        std::to_string(RequiredMegabytes(requiredBytes, availableBytes)));
}
void SplashCore::ShowProgramIsRunningDialog(const std::string& product) {
  impl_->ShowDialogSync(Dialog::kProgramRunning, product);
}

// Gives the shortfall in whole megabytes, rounded down but at least 1. Needing 5500000 bytes with
// 2000000 free leaves 3500000, so 3; a shortfall of 400000 gives 1.
long long SplashCore::RequiredMegabytes(unsigned long long requiredBytes,
                                        unsigned long long availableBytes) {
  // With more space free than needed the unsigned subtraction wraps and the cast makes it
  // negative: 1000000 needed and 3000000 free give -2000000, then -2 megabytes, and the floor
  // below returns 1.
  const auto shortfall = static_cast<std::int64_t>(requiredBytes - availableBytes);
  const std::int64_t megabytes = shortfall / kBytesPerMegabyte;
  return megabytes >= 2 ? megabytes : 1;
}

}  // namespace Orvane
