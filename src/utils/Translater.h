#pragma once

#include <string>
#include <vector>

#include "src/utils/ProcessState.h"
#include "src/utils/TranslaterText.h"

namespace Orvane {

// The installer's user-visible texts in 14 built-in locales. Placeholders such as
// "__PRODUCT_VERSION__" stay in the texts; callers replace them. Every function is safe to call
// from any thread and never throws.
class Translater {
 public:
  // The text of `key` in `locale`; a missing or empty text comes from the default locale; empty
  // when that has none either, and for NONE.
  static std::string GetLocalizedText(TranslaterText key, const std::string& locale);
  // GetLocalizedText in the LOCALE setting (an empty code when unset).
  static std::string GetText(TranslaterText key);
  // The 14 locale codes in byte-wise order, "de-DE" first.
  static std::vector<std::string> GetLocales();
  // The locale derived once per process from the system's language (see DefaultLocaleFor).
  static const std::string& GetDefaultLocale();
  // The system's preferred language as a code like "pt-PT": the first of LANGUAGE (its first
  // entry), LC_ALL, LC_MESSAGES and LANG that names a language, without codeset or modifier, "_"
  // written as "-". Empty when none does ("C" and "POSIX" name none).
  static std::string GetSystemUiLocale();
  // The default locale for a system language: the code itself when it is one of ours, else the
  // first code (in GetLocales order) with the same language part before the first "-", else
  // "en-US" (also for an empty text and a text without "-").
  static std::string DefaultLocaleFor(const std::string& systemLocale);
  // The text of an install script's result: -1 and unknown results give SOMETHING_WENT_WRONG,
  // success gives NONE.
  static TranslaterText ProcessStateToText(ProcessState state);
};

}  // namespace Orvane
