/*
 * Keeps the settings in one map of std::any behind a mutex and tells observers about changes. Set
 * checks a value against ValueType before storing it, so a reader that asks for the ID's type can
 * rely on the cast. The map's lock is released before observers run, which lets them call back
 * into the store. Initialize stores defaults first and applies arguments last, so the command line
 * wins.
 */
#include "src/utils/Settings.h"

#include <glog/logging.h>

#include <array>
#include <boost/filesystem/path.hpp>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <typeindex>
#include <utility>

#include "platform/base/EventHandlerList.h"
#include "platform/os/SystemInfo.h"
#include "src/utils/TextConversions.h"

#ifndef ORVANE_DOWNLOAD_HOST
#define ORVANE_DOWNLOAD_HOST "download.orvane.example"
#endif

namespace Orvane {

namespace {

const char* const kConfigUrlPath =
    "/content/wi/resources/release/orvane/fw/fw_mac_x64/resources/config.json";

// The one type every ID holds; IDs 14 and 18 are unused and hold nothing.
std::type_index ValueType(Settings::ID id) {
  switch (id) {
    case Settings::DEBUG:
    case Settings::DEBUG_INFO:
    case Settings::TEST_CRASH:
      return typeid(bool);
    case Settings::INSTALL_FOLDER:
      return typeid(boost::filesystem::path);
    case Settings::LOCALE_WIDE:
      return typeid(std::wstring);
    default:
      break;
  }
  // The upper bound is the last enumerator, LOCALE_WIDE (32): an ID added after it counts as
  // unused until the bound moves.
  const int value = static_cast<int>(id);
  const bool used =
      value >= Settings::BRAND && value <= Settings::LOCALE_WIDE && value != 14 && value != 18;
  // An empty std::any also reports typeid(void), so Set refuses an empty value for every ID in
  // use.
  return used ? std::type_index(typeid(std::string)) : std::type_index(typeid(void));
}

struct CommandLineOption {
  std::string_view name;
  Settings::ID id;
};

constexpr std::array<CommandLineOption, 8> kOptions = {{
    {"--config-file", Settings::CONFIG_FILE},
    {"--config-url", Settings::CONFIG_URL},
    {"--debug", Settings::DEBUG},
    {"--debug-info", Settings::DEBUG_INFO},
    {"--log-path", Settings::LOG_PATH},
    {"--build-name", Settings::BUILD_NAME},
    {"--module-name", Settings::MODULE_NAME},
    {"--distrib-name", Settings::DISTRIB_NAME},
}};

class Impl : public Core::EventHandlerList<ISettingsObserver, Core::SyncExecutePolicy> {
 public:
  // Guarded by `mutex`, which does not cover the observer list of the base class.
  std::map<Settings::ID, std::any> values;
  // Stands for an absent or removed value; const, so Unset may pass it on without the lock.
  const std::any empty;
  std::mutex mutex;
};

// Never destroyed: threads that outlive main may still read the store.
Impl& Instance() {
  static Impl* s_impl = new Impl();
  return *s_impl;
}

void Notify(Settings::ID id, const std::any& value) {
  // std::bind copies `value`, so later observers still get this call's value when an earlier one
  // sets the same ID again.
  Instance().PerformForEachEventHandler(
      std::bind(&ISettingsObserver::OnSettingsChanged, std::placeholders::_1, id, value));
}

// Applies one argument; a value of the wrong form for its option is dropped with a warning, so no
// reader ever meets a value of another type.
void ApplyArgument(std::string_view argument) {
  const auto equals = argument.find('=');
  const std::string_view name = argument.substr(0, equals);
  for (const auto& option : kOptions) {
    if (option.name != name) continue;
    const bool hasValue = equals != std::string_view::npos;
    const std::string text = hasValue ? std::string(argument.substr(equals + 1)) : std::string();
    if (ValueType(option.id) == typeid(bool)) {
      // "--debug" gives true, "--debug=1" true, and "--debug=" false, because its text is empty.
      Settings::Set(option.id, hasValue ? Util::StringToBool(text) : true);
    } else if (hasValue) {
      Settings::Set(option.id, text);
    } else {
      LOG(WARNING) << "Option " << name << " needs a value (" << name << "=...); ignored";
    }
    return;
  }
}

}  // namespace

void Settings::Initialize(const Facts& facts, int argc, const char* const* argv) {
  Set(BRAND, "orvane");
  Set(BUNDLE_NAME, "");
  Set(CONFIG_URL, std::string("https://") + ORVANE_DOWNLOAD_HOST + kConfigUrlPath);
  Set(DISTRIB_NAME, facts.distribName);
  Set(HARDWARE_ID, facts.hardwareId);
  Set(OS_BITS, Core::SystemInfo().bits());
  Set(OS_FULL_NAME, Core::SystemName() + Core::SystemVersion("-"));
  Set(PARTNER, "");
  Set(PRODUCT_ID, "framewright");
  Set(PRODUCT_DISPLAY_NAME, "Orvane Framewright");
  Set(STAGING_VALUE, facts.stagingValue);
  Set(USER_AGENT, Util::UserAgentLine(CurrentUserAgentParts()));
  Set(INSTALLER_VERSION, "2.0.0");
  for (int i = 1; i < argc; ++i) {
    // A string_view must not be built from a null pointer. When an option is repeated, the last
    // one stays.
    if (argv[i] != nullptr) ApplyArgument(argv[i]);
  }
}

void Settings::Set(ID id, const std::any& value) {
  if (std::type_index(value.type()) != ValueType(id)) throw std::bad_any_cast();
  std::wstring wide;
  // Converted before the lock is taken, so an exception here leaves the store unchanged.
  if (id == LOCALE) wide = Util::ToWide(std::any_cast<const std::string&>(value));
  {
    std::lock_guard lock(Instance().mutex);
    Instance().values[id] = value;
    // Stored under the same lock as LOCALE, so no reader gets in between the two writes. Observers
    // are told of LOCALE only.
    if (id == LOCALE) Instance().values[LOCALE_WIDE] = std::move(wide);
  }
  // Must stay outside the lock: std::mutex is not recursive, and an observer that reads a setting
  // would block on it.
  Notify(id, value);
}

// Without this overload a literal would be wrapped as const char* and fail the type check for
// std::string.
void Settings::Set(ID id, const char* text) {
  if (text == nullptr) throw std::bad_any_cast();
  Set(id, std::any(std::string(text)));
}

void Settings::Unset(ID id) {
  {
    std::lock_guard lock(Instance().mutex);
    Instance().values.erase(id);
    if (id == LOCALE) Instance().values.erase(LOCALE_WIDE);
  }
  Notify(id, Instance().empty);
}

std::any Settings::GetImpl(ID id) {
  std::lock_guard lock(Instance().mutex);
  const auto found = Instance().values.find(id);
  // The copy is made while the lock is held, so a later Set or Unset cannot alter what the caller
  // got.
  return found == Instance().values.end() ? Instance().empty : found->second;
}

std::string Settings::CurrentLocale() { return Get<std::string>(LOCALE, {}); }

Util::UserAgentParts Settings::CurrentUserAgentParts() {
  // Each text is read under its own lock, so a Set on another thread may fall between two of them.
  const auto text = [](ID id) { return Get<std::string>(id, {}); };
  return {.brand = text(BRAND),
          .productId = text(PRODUCT_ID),
          .productVersion = text(PRODUCT_VERSION),
          .installerVersion = text(INSTALLER_VERSION)};
}

void Settings::RegisterObserver(ISettingsObserver* observer) {
  Instance().RegisterEventHandler(observer);
}

void Settings::UnregisterObserver(ISettingsObserver* observer) {
  Instance().UnregisterEventHandler(observer);
}

}  // namespace Orvane
