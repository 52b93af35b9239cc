// Parse and validate a realistic configuration against a plain JSON parse of the same text.
// Run: build/bench/config_bench   (prints the time ratio at the end)
#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "src/logic/logic/ConfigParser.h"

namespace {

using Json = nlohmann::json;
using Orvane::InstallerItem;
using Orvane::SplashPage;
using Orvane::ValidationErrorsMap;

// Wraps a value the way the configuration nests it: "1.0.0" becomes {"DefaultValue": "1.0.0"}.
Json Item(const std::string& value) { return Json{{"DefaultValue", value}}; }

// A bundle of `products` installers with every section filled, about 530 bytes per product.
std::string Configuration(int products) {
  // Starts as an explicit array, so zero products would give [] and not null.
  Json installers = Json::array();
  for (int i = 0; i < products; ++i) {
    // The index keeps every product distinct: product 3 gets the id "framewright-module-3", a url
    // ending in "framewright-module-3.dmg" and the install order "3", as text.
    const std::string id = "framewright-module-" + std::to_string(i);
    installers.push_back({{"id", Item(id)},
                          {"url", Item("https://127.0.0.1:8765/products/release/" + id + ".dmg")},
                          {"display_name", Item("Orvane Framewright module " + std::to_string(i))},
                          {"install_order", Item(std::to_string(i))},
                          {"check_app_running", Item("true")},
                          {"autodetect_arch", Item("false")}});
  }
  const Json config{{"configname", "framewright_bench"},
                    {"data",
                     {{"Installers", installers},
                      {"MacSpecific",
                       {{"BUNDLE_NAME", Item("framewright")},
                        {"BUNDLE_VERSION", Item("1.0.0")},
                        {"DISABLE_AUTOSTART", Item("a,b,c")}}},
                      {"Product", {{"version", Item("1.0.0")}, {"build_name", Item("bench")}}},
                      {"Splash",
                       {{"start", Item("https://127.0.0.1:8765/images/start.png")},
                        {"progress", Item("https://127.0.0.1:8765/images/progress.png")},
                        {"wait", Item("https://127.0.0.1:8765/images/wait.png")},
                        {"ready", Item("https://127.0.0.1:8765/images/ready.png")}}},
                      {"Statistics",
                       {{"url", Item("https://127.0.0.1:8765/statistics")},
                        {"id", Item("framewright")},
                        {"targetApplicationId", Item("framewright")}}}}}};
  // Indented by two spaces, so whitespace is part of the text that both benchmarks parse and of
  // the sizes they report.
  return config.dump(2);
}

// Serves one text as both the configuration and the default. Each call returns a fresh copy, so
// the copying counts towards the parser's measured time.
class TextProvider : public Orvane::IConfigDataProvider {
 public:
  explicit TextProvider(std::string text) : text_(std::move(text)) {}
  std::string Data() const override { return text_; }
  std::string DefaultData() const override { return text_; }

 private:
  std::string text_;
};

// Takes the parser's callbacks with next to no work, so that the time measured is the parser's
// own.
class CountingObserver : public Orvane::IConfigParserObserver {
 public:
  void OnConfigNameParsed(const std::string&) override {}
  void OnInstallerParsed(InstallerItem&&) override { ++installers; }
  void OnSplashImageParsed(SplashPage, std::string&&) override {}
  void OnStatisticsParsed(const std::string&, const std::string&, const std::string&) override {}
  void OnConfigParsed(const ValidationErrorsMap&) override {}
  void OnFailedToParseConfig(const ValidationErrorsMap&) override {}
  void OnFailedToParseDefaultConfig(const ValidationErrorsMap&) override {}
  void OnConfigReady() override {}
  long installers = 0;
};

void ConfigParserParse(benchmark::State& state) {
  // The text is built once, outside the timed loop; state.range(0) is the product count given by
  // Arg.
  const auto provider = std::make_shared<TextProvider>(Configuration(state.range(0)));
  CountingObserver observer;
  for (auto _ : state) {
    // A new parser for each iteration, so that its construction is timed and no state carries over
    // from the parse before.
    Orvane::ConfigParser parser(observer, provider);
    benchmark::DoNotOptimize(parser.ParseConfig());
  }
  // Counts the text once per iteration although it is parsed twice, so the throughput shown is per
  // configuration, not per JSON parse.
  state.SetBytesProcessed(state.iterations() * provider->Data().size());
  state.counters["bytes"] = provider->Data().size();
}

void PlainJsonParse(benchmark::State& state) {
  const std::string text = Configuration(state.range(0));
  for (auto _ : state) {
    // DoNotOptimize keeps the otherwise unused result alive; without it the compiler could drop
    // work that is meant to be timed.
    benchmark::DoNotOptimize(Json::parse(text));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

// 12 products make about 7 KB, 80 about 43 KB. A parse reads the configuration and the default
// (the same text here), so two JSON parses are part of every iteration.
BENCHMARK(ConfigParserParse)->Arg(12)->Arg(80);
BENCHMARK(PlainJsonParse)->Arg(12)->Arg(80);

// Keeps each run's time so that the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // The key is the full name with its argument, such as "ConfigParserParse/12", which main
      // looks up. The time is per iteration in the benchmark's own unit, so both sides of a ratio
      // must use the same unit. With repetitions on the command line, the last one stays under the
      // plain name, as aggregates carry a suffix.
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // Forwarded to the base class, which prints the table; without this call only the ratios would
    // appear.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  google::InitGoogleLogging(argv[0]);
  // Keeps info and warning lines logged during parsing out of the table.
  FLAGS_minloglevel = google::GLOG_ERROR;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These sizes must match the Arg values of both benchmarks, or the lookups find no time.
  for (const char* size : {"12", "80"}) {
    const double parser = reporter.times["ConfigParserParse/" + std::string(size)];
    const double plain = reporter.times["PlainJsonParse/" + std::string(size)];
    // A filter that leaves out the plain parse makes operator[] yield 0, and the line is skipped
    // instead of dividing by it. As the parser reads two texts, a ratio near 2 is the cost of JSON
    // alone: 300 against 100 prints 3, of which about 1 is validation and the rest of the parser's
    // work.
    if (plain > 0) {
      std::cout << "ConfigParser / nlohmann::json::parse, " << size
                << " products: " << parser / plain << "\n";
    }
  }
  return 0;
}
