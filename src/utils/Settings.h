#pragma once

#include <any>
#include <string>

#include "src/utils/UserAgent.h"

namespace Orvane {

class ISettingsObserver;

// The installer's process-wide typed key-value store. Every function is safe for concurrent use
// from any thread. Each ID has one value type (see ValueType in Settings.cpp): std::string, except
// DEBUG, DEBUG_INFO and TEST_CRASH (bool), INSTALL_FOLDER (boost::filesystem::path) and LOCALE_WIDE
// (std::wstring).
class Settings {
 public:
  enum ID : int {
    BRAND = 0,
    BUILD_NAME = 1,
    DISABLE_AUTOSTART = 2,
    INSTALLED_WITH_IPC_IDS = 3,
    BUNDLE_NAME = 4,
    PLATFORM_TYPE = 5,
    BUNDLE_VERSION = 6,
    CONFIG_FILE = 7,
    CONFIG_NAME = 8,
    CONFIG_URL = 9,
    DEBUG = 10,
    DEBUG_INFO = 11,
    DISTRIB_NAME = 12,
    HARDWARE_ID = 13,
    INSTALL_FOLDER = 15,
    LOCALE = 16,
    LOG_PATH = 17,
    MODULE_NAME = 19,
    OS_BITS = 20,
    OS_FULL_NAME = 21,
    PARTNER = 22,
    PREFERRED_BROWSER = 23,
    PRODUCT_ID = 24,
    PRODUCT_DISPLAY_NAME = 25,
    PRODUCT_VERSION = 26,
    STAGING_VALUE = 27,
    TEST_CRASH = 28,
    USER_AGENT = 29,
    INSTALLER_VERSION = 30,
    VISITOR_ID = 31,
    LOCALE_WIDE = 32,
  };

  // What Initialize stores from outside the store. The program's wiring (main) gathers them, so
  // that the store calls nothing that reads it back.
  struct Facts {
    std::string distribName;   // DISTRIB_NAME
    std::string stagingValue;  // STAGING_VALUE: the distribution name's staging tag
    std::string hardwareId;    // HARDWARE_ID
  };

  // Stores the defaults (`facts` among them), then the command line (argv[0] is the program and
  // never an option). Options: "--config-file", "--config-url", "--log-path", "--build-name",
  // "--module-name" and "--distrib-name" take "=text" (a bare one is ignored with a warning);
  // "--debug" and "--debug-info" are true when bare, else StringToBool of their "=text". Unknown
  // arguments are ignored. A failing default passes out; the defaults stored before it stay.
  static void Initialize(const Facts& facts, int argc, const char* const* argv);

  // Stores a copy of `value` and notifies every observer synchronously on this thread. A value that
  // is not of the ID's type throws std::bad_any_cast, stores nothing and notifies nobody. Setting
  // LOCALE also stores its wide form under LOCALE_WIDE. An observer's exception passes out after
  // the value is stored.
  static void Set(ID id, const std::any& value);
  // Stores a text literal as std::string; a null pointer is refused as a wrong type.
  static void Set(ID id, const char* text);
  // Removes `id` (LOCALE takes LOCALE_WIDE with it) and notifies observers with an empty value,
  // also when it was absent.
  static void Unset(ID id);
  // A copy of the stored value; empty when absent.
  static std::any GetImpl(ID id);

  // The stored value, or `defaultValue` when absent; std::bad_any_cast when T is not its type.
  template <typename T>
  static T Get(ID id, const T& defaultValue = T()) {
    const std::any value = GetImpl(id);
    if (!value.has_value()) return defaultValue;
    return std::any_cast<T>(value);
  }

  // A text setting, empty when absent; std::bad_any_cast when `id` does not hold a text.
  static std::string Text(ID id) { return Get<std::string>(id, std::string()); }
  // The LOCALE text, empty when unset.
  static std::string CurrentLocale();
  // BRAND, PRODUCT_ID, PRODUCT_VERSION and INSTALLER_VERSION, each empty when unset.
  static Util::UserAgentParts CurrentUserAgentParts();

  // A null pointer or one already registered is ignored. Observers are not owned; an observer must
  // unregister before it is destroyed.
  static void RegisterObserver(ISettingsObserver* observer);
  static void UnregisterObserver(ISettingsObserver* observer);
};

class ISettingsObserver {
 public:
  virtual ~ISettingsObserver() = default;
  // Called on the thread that changed `id`, without the store's lock held: it may read and write
  // the store. An empty `value` means the ID was removed.
  // It is called under the notification lock, though: notifications of different threads are
  // serialised, so while one observer runs, any other thread that changes a setting waits for it
  // (the main thread does, when the user picks a language). An observer must therefore never
  // wait for another thread, IMainThread::RunSync above all (that would deadlock against the main
  // thread): it posts such work instead.
  virtual void OnSettingsChanged(Settings::ID id, const std::any& value) = 0;
};

}  // namespace Orvane
