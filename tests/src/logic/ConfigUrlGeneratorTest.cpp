#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <boost/url/parse.hpp>
#include <string>
#include <utility>
#include <vector>

#include "src/logic/logic/ConfigUrlGenerator.h"
#include "src/utils/Settings.h"
#include "tests/support/LogCapture.h"

namespace Orvane {
namespace {

std::string Machine() {
  utsname names{};
  uname(&names);
  return names.machine;
}

class ConfigUrlGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::Set(Settings::HARDWARE_ID, std::string("hw1"));
    Settings::Set(Settings::PRODUCT_ID, std::string("framewright"));
    Settings::Set(Settings::INSTALLER_VERSION, std::string("2.0.0"));
    Settings::Set(Settings::PARTNER, std::string());
    Settings::Set(Settings::OS_FULL_NAME, std::string("debian12"));
    Settings::Set(Settings::OS_BITS, std::string("64"));
    Settings::Set(Settings::BUNDLE_NAME, std::string("bundle"));
    Settings::Set(Settings::BRAND, std::string("orvane"));
    Settings::Unset(Settings::CONFIG_NAME);
  }

  std::string Generate(const std::string& configured, const std::string& visitorId = "v1") {
    Settings::Set(Settings::CONFIG_URL, configured);
    return ConfigUrlGenerator().GenerateUrl(visitorId);
  }

  static std::vector<std::pair<std::string, std::string>> Params(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& param : boost::urls::parse_uri(url)->params()) {
      params.emplace_back(param.key, param.value);
    }
    return params;
  }
};

TEST_F(ConfigUrlGeneratorTest, MarkerBecomesTheQueryInFixedOrderAndIsStored) {
  const std::string url = Generate("https://127.0.0.1/wi/config.json-TAIL_WITH_ARGS-");
  const std::string expected =
      "https://127.0.0.1/wi/config.json?huid=hw1&visitorid=v1&app=appleframewright_webinstaller"
      "&app_ver=2-0-0&partner=&os=debian12&os_bits=64&platform=64&cpu_arch=" +
      Machine() + "&bundle_name=bundle&brand=orvane";
  EXPECT_EQ(url, expected);
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_URL), expected);
  EXPECT_FALSE(Settings::GetImpl(Settings::CONFIG_NAME).has_value());

  EXPECT_EQ(ConfigUrlGenerator().GenerateUrl("v1"), expected);
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_NAME), "CONFIG_FROM_STATIC");
}

TEST_F(ConfigUrlGeneratorTest, OtherUrlsAreStaticAndUnchanged) {
  for (const std::string configured :
       {"https://127.0.0.1/config.json", "https://127.0.0.1/a-TAIL_WITH_ARGS-/config.json",
        "https://127.0.0.1/config.json-tail_with_args-", "TAIL_WITH_ARGS-", ""}) {
    Settings::Unset(Settings::CONFIG_NAME);
    EXPECT_EQ(Generate(configured), configured);
    EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_URL), configured);
    EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_NAME), "CONFIG_FROM_STATIC");
  }
}

TEST_F(ConfigUrlGeneratorTest, OutsideValuesAreEncodedAndCannotAddParameters) {
  Settings::Set(Settings::BRAND, std::string("a&huid=evil#frag"));
  Settings::Set(Settings::PARTNER, std::string("p q/é?"));
  const std::string visitor = "x=1&visitorid=2";
  const auto params = Params(Generate("https://127.0.0.1/c.json?keep=1-TAIL_WITH_ARGS-", visitor));
  ASSERT_EQ(params.size(), 12u);
  EXPECT_EQ(params[0], (std::pair<std::string, std::string>{"keep", "1"}));
  EXPECT_EQ(params[1].first, "huid");
  EXPECT_EQ(params[2], (std::pair<std::string, std::string>{"visitorid", visitor}));
  EXPECT_EQ(params[5], (std::pair<std::string, std::string>{"partner", "p q/é?"}));
  EXPECT_EQ(params[11], (std::pair<std::string, std::string>{"brand", "a&huid=evil#frag"}));
}

// The caller warns once about a configuration URL that cannot be requested, whichever way it came:
// the generator adds no second warning.
TEST_F(ConfigUrlGeneratorTest, BaseThatIsNotAUrlIsReturnedWithoutTheMarkerAndNotReported) {
  Orvane::Test::LogCapture log;
  EXPECT_EQ(Generate("not a url-TAIL_WITH_ARGS-"), "not a url");
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_URL), "not a url-TAIL_WITH_ARGS-");
  EXPECT_EQ(Generate("-TAIL_WITH_ARGS-"), "");
  EXPECT_EQ(Generate("https://user:secret@bad host/\nE forged-TAIL_WITH_ARGS-"),
            "https://user:secret@bad host/\nE forged");
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace Orvane
