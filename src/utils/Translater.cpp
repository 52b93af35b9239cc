/*
 * Finds the text for a key in a dictionary ordered by locale and then key, and works out which
 * locale applies. A lookup tries the requested locale first and the default locale second. That
 * default is computed once, from the environment's language matched against the dictionary's
 * codes. GetText reads the current locale from Settings on each call, so a changed language takes
 * effect with the next text.
 */
#include "src/utils/Translater.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <utility>

#include "src/utils/Settings.h"
#include "src/utils/TranslaterTextTable.h"

namespace Orvane {

namespace {

constexpr const char* kFallbackLocale = "en-US";

// Environment variables that name the user's language, most specific first.
constexpr std::array<const char*, 4> kLanguageVariables{"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                        "LANG"};

using State = ProcessState;
constexpr std::array<std::pair<State, TranslaterText>, 8> kProcessStateTexts{{
    {State::UNKNOWN_ERROR, TranslaterText::SOMETHING_WENT_WRONG},
    {State::INSTALLER_PREPARATION_CANCELLED, TranslaterText::INSTALLATION_CANCELED},
    {State::INSTALLER_RETRY_CANCELLED, TranslaterText::INSTALLATION_CANCELED_ON_RETRY},
    {State::PRODUCT_RUNNING, TranslaterText::INSTALLATION_PAUSED},
    {State::PRODUCT_STARTED_ON_UNINSTALL, TranslaterText::UNINSTALL_PAUSED},
    {State::INSTALLER_ERROR, TranslaterText::INSTALLER_ERROR},
    {State::UNINSTALLER_ERROR, TranslaterText::UNINSTALLER_ERROR},
    {State::INCORRECT_PATH, TranslaterText::FOLDER_NOT_FOUND},
}};

// The non-empty text of key in locale, or an empty text.
std::string Lookup(TranslaterText key, const std::string& locale) {
  // An unknown locale, a missing key and a stored empty text look the same to the caller, which
  // then falls back. find is used so that a miss adds no entry.
  const auto& dictionary = GetTranslaterDictionary();
  const auto texts = dictionary.find(locale);
  if (texts == dictionary.end()) return {};
  const auto text = texts->second.find(key);
  return text == texts->second.end() ? std::string() : text->second;
}

// "pt_PT.UTF-8@euro" -> "pt-PT"; "C" and "POSIX" -> "".
std::string NormaliseLocaleName(std::string name) {
  // Cuts at whichever mark comes first. It precedes the "C" test so that "C.UTF-8" is recognised
  // too.
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return {};
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

std::string ComputeDefaultLocale() {
  // Caught here so that GetDefaultLocale's static still gets a value; otherwise the exception
  // would reach whoever asked for a text.
  try {
    return Translater::DefaultLocaleFor(Translater::GetSystemUiLocale());
  } catch (const std::exception& e) {
    std::cout << "defaultLocale initialization exception: " << e.what() << std::endl;
    return kFallbackLocale;
  }
}

}  // namespace

std::string Translater::GetLocalizedText(TranslaterText key, const std::string& locale) {
  if (key == TranslaterText::NONE) return {};
  if (auto text = Lookup(key, locale); !text.empty()) return text;
  const std::string& fallback = GetDefaultLocale();
  // When this lookup fails as well the result is empty; kFallbackLocale is not tried separately.
  return fallback.empty() ? std::string() : Lookup(key, fallback);
}

std::string Translater::GetText(TranslaterText key) {
  return GetLocalizedText(key, Settings::CurrentLocale());
}

std::vector<std::string> Translater::GetLocales() {
  std::vector<std::string> codes;
  for (const auto& [code, texts] : GetTranslaterDictionary()) codes.push_back(code);
  return codes;
}

const std::string& Translater::GetDefaultLocale() {
  // Initialised once, even with concurrent first calls; later changes to the environment have no
  // effect.
  static const std::string defaultLocale = ComputeDefaultLocale();
  return defaultLocale;
}

std::string Translater::GetSystemUiLocale() {
  for (const char* variable : kLanguageVariables) {
    const char* value = std::getenv(variable);
    if (value == nullptr) continue;
    std::string first(value);
    // LANGUAGE may hold a list: of "de_AT:fr" only "de_AT" is used. If the first entry is empty or
    // "C", the next variable is tried, not the next entry.
    first = first.substr(0, first.find(':'));
    if (auto name = NormaliseLocaleName(first); !name.empty()) return name;
  }
  return {};
}

std::string Translater::DefaultLocaleFor(const std::string& systemLocale) {
  if (systemLocale.empty()) return kFallbackLocale;
  const auto codes = GetLocales();
  for (const auto& code : codes) {
    if (code == systemLocale) return code;
  }
  const auto dash = systemLocale.find('-');
  if (dash == std::string::npos) return kFallbackLocale;
  const std::string language = systemLocale.substr(0, dash);
  for (const auto& code : codes) {
    // Compares the language part only: "de-AT" has its dash at 2, so "de-DE" matches on "de". With
    // several matches the first in GetLocales order wins.
    if (code.compare(0, dash, language) == 0) return code;
  }
  return kFallbackLocale;
}

TranslaterText Translater::ProcessStateToText(ProcessState state) {
  // NONE makes GetLocalizedText return an empty text, so success carries no message.
  if (state == State::SUCCESS) return TranslaterText::NONE;
  for (const auto& [known, text] : kProcessStateTexts) {
    if (known == state) return text;
  }
  // Reached by a state without a row in the table, such as NO_RESULT.
  return TranslaterText::SOMETHING_WENT_WRONG;
}

}  // namespace Orvane
