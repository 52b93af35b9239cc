/*
 * Pins down the installer's texts and the choice of language for them. Dictionary tests compare
 * the shipped texts word for word and check that the locales agree in keys and placeholders.
 * Lookup tests follow the path from system language to default locale to text, including the
 * fallbacks on the way. Three kinds of shared state matter: the LOCALE setting, the environment
 * variables, and the default locale, which is fixed once per process and therefore needs child
 * processes to be tested.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "src/utils/ProcessState.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"
#include "src/utils/TranslaterTextTable.h"

namespace Orvane {
namespace {

using State = ProcessState;

// The "__NAME__" markers of a text.
std::set<std::string> Placeholders(const std::string& text) {
  // A set ignores order and repetition, so a translation may move a marker within the sentence or
  // use it twice.
  std::set<std::string> found;
  // Markers are taken in pairs of double underscores. In "a __B__ c" the start is 2 and the end is
  // 5, so five characters, "__B__", are stored and the search goes on at 7.
  for (auto start = text.find("__"); start != std::string::npos;) {
    const auto end = text.find("__", start + 2);
    // An opening without a closing pair ends the scan and is not reported.
    if (end == std::string::npos) break;
    found.insert(text.substr(start, end + 2 - start));
    start = text.find("__", end + 2);
  }
  return found;
}

// For tests that change the LOCALE setting. The setting outlives a test, so it is unset
// afterwards, even when an expectation failed; otherwise later tests would get their texts in the
// wrong language.
class TranslaterLocaleTest : public ::testing::Test {
 protected:
  void TearDown() override { Settings::Unset(Settings::LOCALE); }
};

TEST(TranslaterTest, NoneIsAlwaysEmpty) {
  EXPECT_EQ(Translater::GetText(TranslaterText::NONE), "");
  EXPECT_EQ(Translater::GetLocalizedText(TranslaterText::NONE, "de-DE"), "");
}

// Vectors compare element by element, so this fixes the order as well as the set. A new locale
// must be added here at its sorted place.
TEST(TranslaterTest, LocalesInByteOrder) {
  const std::vector<std::string> expected{"de-DE", "en-US", "es-ES", "fr-FR", "it-IT",
                                          "ja-JP", "ko-KR", "nl-NL", "pl-PL", "pt-BR",
                                          "ru-RU", "tr-TR", "zh-CN", "zh-TW"};
  EXPECT_EQ(Translater::GetLocales(), expected);
}

// Every English text, as the installer shows and reports it.
TEST(TranslaterTest, EnglishTextsAsShipped) {
  // These two texts are shared by several keys below, so a change to one of them must reach all of
  // its keys.
  const std::string wentWrong =
      "Something went wrong\nPlease try again or contact our Support Center.";
  const std::string canceled =
      "Installation canceled\nYou've stopped the installation but you can restart it any time.";
  const std::pair<TranslaterText, std::string> cases[] = {
      {TranslaterText::ACCEPT_EULA, "I accept the EULA"},
      {TranslaterText::ALMOST_DONE, "Almost done. Getting everything ready"},
      {TranslaterText::INSTALLER_ALREADY_RUNNING,
       "Installer for bundle __PRODUCT_DISPLAY_NAME__ already running.\nPlease wait for previous "
       "installer completion"},
      {TranslaterText::CLOSE_PRODUCT_TO_CONTINUE,
       "Close __PRODUCT_DISPLAY_NAME__ to continue installation"},
      {TranslaterText::CANCEL, "Cancel"},
      {TranslaterText::NO_INTERNET,
       "You need to be connected to the Internet to download the program."},
      {TranslaterText::INSTALL, "Install"},
      {TranslaterText::INSTALLATION_FOLDER, "Installation folder:"},
      {TranslaterText::INSTALLING_PERCENT, "Installing, please wait (__PERCENT__% finished)"},
      {TranslaterText::INSTALLING, "Installing, please wait\xE2\x80\xA6"},
      {TranslaterText::COPYING_FILES, "Copying files, please wait\xE2\x80\xA6"},
      {TranslaterText::WINDOW_TITLE, "Welcome to the Orvane Software Installer"},
      {TranslaterText::PRODUCT_VERSION, "Version __PRODUCT_VERSION__"},
      {TranslaterText::LANGUAGE_NAME, "English"},
      {TranslaterText::NO, "No"},
      {TranslaterText::OK, "OK"},
      {TranslaterText::UNSUPPORTED_PLATFORM,
       "Sorry, this product will not work on your PC.\nInstallation requires a __PLATFORM__-bit "
       "version of Windows."},
      {TranslaterText::TRY_AGAIN, "Try Again"},
      {TranslaterText::SELECT_FOLDER, "Select folder"},
      {TranslaterText::SELECT_LANGUAGE, "Select a language:"},
      {TranslaterText::INSTALLATION_SETTINGS, "Installation settings"},
      {TranslaterText::SKIP, "Skip"},
      {TranslaterText::CANCEL_INSTALLATION_QUESTION, "Cancel the installation?"},
      {TranslaterText::SOMETHING_WENT_WRONG, wentWrong},
      {TranslaterText::INSTALLATION_CANCELED, canceled},
      {TranslaterText::INSTALLATION_CANCELED_ON_RETRY, canceled},
      {TranslaterText::INSTALLATION_PAUSED,
       "Installation paused\nTo continue, close __RETRY_PRODUCT__ and try again."},
      {TranslaterText::UNINSTALL_PAUSED,
       "Uninstall paused\nTo continue, close __RETRY_PRODUCT__ and restart the process."},
      {TranslaterText::INSTALLER_ERROR, wentWrong},
      {TranslaterText::UNINSTALLER_ERROR, wentWrong},
      {TranslaterText::FOLDER_NOT_FOUND,
       "Couldn't find this folder\nCheck the path, make sure you have write access, and try "
       "again."},
      {TranslaterText::START, "Start!"},
      {TranslaterText::EULA_OK, "OK"},
      {TranslaterText::BACK, "Back"},
      {TranslaterText::CANCEL_INSTALLATION_QUESTION_2, "Cancel the installation?"},
      {TranslaterText::YES, "Yes"},
      {TranslaterText::PLEASE_WAIT, "Please wait..."},
      {TranslaterText::CLOSE_DIALOG_YES, "Yes"},
      {TranslaterText::CONTINUE, "Continue"},
      {TranslaterText::NOT_ENOUGH_SPACE,
       "There is not enough space on drive. Please free up at least __REQUIRED_SPACE__ MB and try "
       "again"},
      {TranslaterText::EULA_AGREEMENT_PREFIX,
       "By clicking \"Install\", you are agreeing to the terms of the"},
      {TranslaterText::LICENSE_AGREEMENT, "License agreement"},
  };
  // Makes the table complete: a text added to the English dictionary without a row here fails at
  // once, before the texts are compared.
  ASSERT_EQ(std::size(cases), GetTranslaterDictionary().at("en-US").size());
  for (const auto& [key, text] : cases) {
    // The number of the key is printed because several keys have the same text, which alone would
    // not tell them apart.
    EXPECT_EQ(Translater::GetLocalizedText(key, "en-US"), text) << static_cast<int>(key);
  }
  // This key exists in the German dictionary alone, and its text there is English. It is read from
  // the dictionary directly, so no fallback can hide its absence.
  EXPECT_EQ(GetTranslaterDictionary().at("de-DE").at(TranslaterText::ENTER_PASSWORD),
            "Please enter your password to continue the installation");
}

TEST(TranslaterTest, LanguageNamesInTheirOwnLanguage) {
  const std::pair<const char*, const char*> names[] = {
      {"en-US", "English"},
      {"ru-RU", "Русский"},
      {"de-DE", "Deutsch"},
      {"fr-FR", "Français"},
      {"pl-PL", "Polski"},
      {"ja-JP", "日本語"},
      {"it-IT", "Italiano"},
      {"es-ES", "Español"},
      {"nl-NL", "Nederlands"},
      {"tr-TR", "Türkçe"},
      {"pt-BR", "Português Brasileiro"},
      {"zh-CN", "简体中文"},
      {"ko-KR", "한국어"},
      {"zh-TW", "繁體中文"},
  };
  // A locale that lacks its name would get the one of the default locale, so a missing entry shows
  // up here as the wrong language.
  for (const auto& [code, name] : names) {
    EXPECT_EQ(Translater::GetLocalizedText(TranslaterText::LANGUAGE_NAME, code), name);
  }
}

// Catches slips in the translations: a lost or extra key, a placeholder that a caller would not
// replace, an unformatted title.
TEST(TranslaterTest, EveryLocaleKeepsKeysPlaceholdersAndTitle) {
  const auto& dictionary = GetTranslaterDictionary();
  const auto& english = dictionary.at("en-US");
  for (const auto& [code, texts] : dictionary) {
    SCOPED_TRACE(code);
    // The usual count is 42. German has the password text in addition, 42 + 1 = 43, and Italian
    // lacks the waiting text, 42 - 1 = 41. The next two checks make sure that it is these keys
    // that account for the difference.
    const size_t expectedCount = code == "de-DE" ? 43 : code == "it-IT" ? 41 : 42;
    EXPECT_EQ(texts.size(), expectedCount);
    EXPECT_EQ(texts.count(TranslaterText::ENTER_PASSWORD), code == "de-DE" ? 1u : 0u);
    EXPECT_EQ(texts.count(TranslaterText::PLEASE_WAIT), code == "it-IT" ? 0u : 1u);
    for (const auto& [key, text] : texts) {
      EXPECT_FALSE(text.empty()) << static_cast<int>(key);
      // English has no password text, so at() would throw for that German key without this guard.
      if (english.count(key) != 0) {
        EXPECT_EQ(Placeholders(text), Placeholders(english.at(key))) << static_cast<int>(key);
      }
    }
    const std::string& title = texts.at(TranslaterText::WINDOW_TITLE);
    EXPECT_NE(title.find("Orvane"), std::string::npos) << title;
    // Braces left in the title would mean that a format pattern was stored without being filled
    // in.
    EXPECT_EQ(title.find_first_of("{}"), std::string::npos) << title;
    // Both progress texts must end in this one UTF-8 character; three typed full stops would fail.
    for (auto key : {TranslaterText::INSTALLING, TranslaterText::COPYING_FILES}) {
      EXPECT_TRUE(texts.at(key).ends_with("\xE2\x80\xA6")) << texts.at(key);
    }
    // Goes by number to name the exact key that is missing. Without 37 and 38 there remain 41
    // numbers that each locale must have, which is the whole of the smallest dictionary, the
    // Italian one.
    for (int key = 1; key <= 43; ++key) {
      if (key == 37 || key == 38) continue;
      EXPECT_EQ(texts.count(static_cast<TranslaterText>(key)), 1u) << key;
    }
  }
}

TEST(TranslaterTest, MissingTextComesFromTheDefaultLocale) {
  // The default locale depends on the environment of the test run, so the expectations are built
  // from it instead of from fixed texts.
  const std::string& fallback = Translater::GetDefaultLocale();
  EXPECT_EQ(Translater::GetLocalizedText(TranslaterText::PLEASE_WAIT, "it-IT"),
            Translater::GetLocalizedText(TranslaterText::PLEASE_WAIT, fallback));
  // An unknown locale takes the same way out as a known locale with a missing key.
  EXPECT_EQ(Translater::GetLocalizedText(TranslaterText::INSTALL, "xx-XX"),
            Translater::GetLocalizedText(TranslaterText::INSTALL, fallback));
  // When the fallback lacks the key too, the result is an empty text. Only a German fallback can
  // supply this one.
  EXPECT_EQ(Translater::GetLocalizedText(TranslaterText::ENTER_PASSWORD, "en-US").empty(),
            fallback != "de-DE");
}

TEST_F(TranslaterLocaleTest, GetTextFollowsTheLocaleSetting) {
  const std::string fallbackInstall =
      Translater::GetLocalizedText(TranslaterText::INSTALL, Translater::GetDefaultLocale());
  // Relies on LOCALE being unset at this point, which the fixture ensures after each of its tests.
  EXPECT_EQ(Translater::GetText(TranslaterText::INSTALL), fallbackInstall);
  Settings::Set(Settings::LOCALE, std::string("de-DE"));
  EXPECT_EQ(Translater::GetText(TranslaterText::INSTALL), "Installieren");
  // A locale without a dictionary acts like no setting at all: no error, and no leftover of the
  // German text chosen before.
  Settings::Set(Settings::LOCALE, std::string("no-such"));
  EXPECT_EQ(Translater::GetText(TranslaterText::INSTALL), fallbackInstall);
}

TEST(TranslaterTest, DefaultLocaleForSystemLanguage) {
  // The rows fit three steps: an exact match, then the first locale in byte order with the same
  // part before the first dash, then en-US. So "zh-TW" is found exactly, but "zh-Hant-TW" shares
  // only "zh" and gets zh-CN, which sorts first. A name without a dash, such as "ja", gets en-US
  // although Japanese exists. In "-x" the part before the dash is empty and fits every locale, so
  // the first one, de-DE, is taken.
  const std::pair<const char*, const char*> cases[] = {
      {"", "en-US"},           {"ja", "en-US"},    {"ja-JP", "ja-JP"}, {"pt", "en-US"},
      {"pt-PT", "pt-BR"},      {"en-GB", "en-US"}, {"fr-CA", "fr-FR"}, {"zh-Hans-CN", "zh-CN"},
      {"zh-Hant-TW", "zh-CN"}, {"zh-TW", "zh-TW"}, {"sv-SE", "en-US"}, {"de-de", "de-DE"},
      {"-x", "de-DE"},
  };
  for (const auto& [system, expected] : cases) {
    EXPECT_EQ(Translater::DefaultLocaleFor(system), expected) << system;
  }
}

TEST(TranslaterTest, SystemLanguageFromTheEnvironment) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lang;
    const char* expected;
  };
  // LANGUAGE comes before LC_ALL and LANG, and the first entry of its list counts.
  // "pt_PT.UTF-8@euro" loses all from the dot on, and its underscore becomes a dash. The values C
  // and POSIX name no language and are passed over, so LC_ALL=C still lets LANG decide; if nothing
  // else is left, the result is empty.
  const Case cases[] = {
      {nullptr, nullptr, "pt_PT.UTF-8@euro", "pt-PT"},
      {nullptr, nullptr, "zh_TW.UTF-8", "zh-TW"},
      {nullptr, "C", "de_DE.UTF-8", "de-DE"},
      {"ja_JP:en_US", nullptr, "de_DE.UTF-8", "ja-JP"},
      {"", "POSIX", "C.UTF-8", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  const auto put = [](const char* name, const char* value) {
    // Null removes the variable, while "" sets it to an empty value. The rows use both, since both
    // must count as no language.
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  // Copied into a string, because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string savedLang = std::getenv("LANG") ? std::getenv("LANG") : "";
  // No row covers this variable, so a value from the caller's environment must not influence the
  // results.
  unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    put("LANGUAGE", c.language);
    put("LC_ALL", c.lcAll);
    put("LANG", c.lang);
    EXPECT_EQ(Translater::GetSystemUiLocale(), c.expected) << (c.lang ? c.lang : "(unset)");
  }
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  put("LANG", savedLang.empty() ? nullptr : savedLang.c_str());
}

// The default locale is computed once per process, so each case runs in a fresh one.
TEST(TranslaterDeathTest, DefaultLocaleComesFromTheSystemLanguage) {
  // This style starts the test program anew for each child. A plain fork would inherit a default
  // locale that an earlier test had already computed, and the new LANG would have no effect.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in the child only, so the parent's environment stays as it is. The answer comes back as
  // the exit code: 0 for pt-BR, 1 for any other locale.
  const auto defaultFor = [](const char* lang) {
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
    std::exit(Translater::GetDefaultLocale() == "pt-BR" ? 0 : 1);
  };
  EXPECT_EXIT(defaultFor("pt_PT.UTF-8"), ::testing::ExitedWithCode(0), "");
  // The counterpart shows that the environment really decides: "pt" has no region, so it leads to
  // en-US and exit code 1.
  EXPECT_EXIT(defaultFor("pt"), ::testing::ExitedWithCode(1), "");
}

TEST(TranslaterTest, ProcessStateTexts) {
  // State 0 has no text. The values -1, 9 and 100 get the general error text, so a state without a
  // text of its own still tells the user something.
  const std::pair<int, TranslaterText> cases[] = {
      {-1, TranslaterText::SOMETHING_WENT_WRONG}, {0, TranslaterText::NONE},
      {1, TranslaterText::SOMETHING_WENT_WRONG},  {2, TranslaterText::INSTALLATION_CANCELED},
      {4, TranslaterText::INSTALLATION_PAUSED},   {8, TranslaterText::FOLDER_NOT_FOUND},
      {9, TranslaterText::SOMETHING_WENT_WRONG},  {100, TranslaterText::SOMETHING_WENT_WRONG},
  };
  for (const auto& [state, text] : cases) {
    EXPECT_EQ(Translater::ProcessStateToText(static_cast<State>(state)), text) << state;
  }
}

}  // namespace
}  // namespace Orvane
