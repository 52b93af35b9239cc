/*
 * Reads the default configuration and the licence texts from scratch folders and checks both the
 * returned content and the log lines. Resource reads accept one known ID and turn failures into
 * empty data plus an error line. Licence reads build the file name from the locale in the
 * process-wide settings and fall back to English, then to an empty text, so the fixture clears
 * that locale after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "src/utils/Eula.h"
#include "src/utils/Resources.h"
#include "src/utils/Settings.h"
#include "tests/src/utils/UtilsFixtures.h"

namespace Orvane {
namespace {

using Test::HasLine;
using Test::LogCapture;
using Test::ScratchFolder;

TEST(ResourceTest, ReadsTheDefaultConfigurationAndRefusesOtherIds) {
  ScratchFolder folder;
  // The count of 13 includes the embedded zero, the x after it and the literal's closing zero, so
  // a reader that stops at a zero byte fails.
  folder.write("default.json", std::string("{\"data\":1}\0x", 13));
  const boost::filesystem::path dir = folder.path().string();
  const auto bytes = Util::ReadResourceFrom(dir, "IDR_DEFAULT_CFG");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("{\"data\":1}\0x", 13));

  LogCapture log;
  EXPECT_TRUE(Util::ReadResourceFrom(dir, "IDR_OTHER").empty());
  // Comparing the whole list also proves that the refusal is logged exactly once.
  EXPECT_EQ(log.linesContaining("Failed to open file : "),
            std::vector<std::string>{"E Failed to open file : " + dir.string()});
  EXPECT_TRUE(Util::ReadResourceFrom(dir / "missing", "IDR_DEFAULT_CFG").empty());
  EXPECT_TRUE(HasLine(log, 'E', "Failed to open file : " + (dir / "missing").string()));
}

// What cannot be a resource reads as empty with the error line, never as an exception.
TEST(ResourceTest, FolderOrHugeFileReadsAsEmpty) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* line;
  } cases[] = {
      {"folder", [](const auto& file) { std::filesystem::create_directory(file); },
       "Failed to open file : "},
      {"file of 1 TiB",
       [](const auto& file) {
         std::ofstream(file).put('x');
         // The size is only claimed, not written: one real byte is stretched to 2^40, more than a
         // reader should try to load.
         std::filesystem::resize_file(file, std::uintmax_t{1} << 40);
       },
       "Failed to read file: "},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, as both need the name default.json to be free.
    ScratchFolder folder;
    c.make(folder.path() / "default.json");
    LogCapture log;
    EXPECT_TRUE(Util::ReadResourceFrom(folder.path().string(), "IDR_DEFAULT_CFG").empty())
        << c.name;
    EXPECT_TRUE(HasLine(log, 'E', c.line + (folder.path() / "default.json").string())) << c.name;
  }
}

class EulaTest : public ::testing::Test {
 protected:
  void TearDown() override { Settings::Unset(Settings::LOCALE); }
  ScratchFolder folder;
  boost::filesystem::path dir() const { return folder.path().string(); }
};

TEST_F(EulaTest, ReadsTheLicenceOfTheCurrentLocale) {
  folder.write("de-DE.txt", "Lizenz");
  folder.write("en-US.txt", "Licence");
  Settings::Set(Settings::LOCALE, "de-DE");
  EXPECT_EQ(Util::ReadEulaLocalizedFrom(dir()), "Lizenz");
}

TEST_F(EulaTest, MissingLicenceFallsBackToEnglishThenEmpty) {
  folder.write("en-US.txt", "Licence");
  Settings::Set(Settings::LOCALE, "fr-FR");
  LogCapture log;
  EXPECT_EQ(Util::ReadEulaLocalizedFrom(dir()), "Licence");
  EXPECT_TRUE(HasLine(log, 'I', "Can't find EULA file '" + (dir() / "fr-FR.txt").string() + "'"));
  // With no locale the name shrinks to the bare extension, which takes the same path to English.
  Settings::Unset(Settings::LOCALE);
  EXPECT_EQ(Util::ReadEulaLocalizedFrom(dir()), "Licence");  // ".txt" is missing
  std::filesystem::remove(folder.path() / "en-US.txt");
  EXPECT_EQ(Util::ReadEulaLocalizedFrom(dir()), "");
}

}  // namespace
}  // namespace Orvane
