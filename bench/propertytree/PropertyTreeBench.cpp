// Reads and writes generated JSON documents with the property tree, rapidjson's DOM and
// nlohmann::json, then prints time ratios and the peak resident memory of each operation.
//
// Peak memory: each operation runs once in a forked child that first returns free heap pages to
// the system (malloc_trim) and resets its resident high-water mark (/proc/self/clear_refs, "5");
// the figure is VmHWM minus VmHWM right after the reset, so it counts what the operation itself
// touched: for reading, the parser's work space and the built structure together.
// Run it on an otherwise quiet machine, or with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "Keel/PropertyTree/PropertyTreeJson.h"

namespace Orvane::Bench {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Reals with all 17 digits, as measured coordinates come: [[x, y], ...] plus integer samples.
std::string numberDocument(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> lon(-180, 180), lat(-90, 90);
  std::uniform_int_distribution<long long> count(-1'000'000'000, 1'000'000'000);
  rapidjson::StringBuffer out;
  Writer w(out);
  w.StartObject();
  w.Key("points");
  w.StartArray();
  for (int i = 0; i < 80'000; ++i) {
    w.StartArray();
    w.Double(lon(rng));
    w.Double(lat(rng));
    w.EndArray();
  }
  w.EndArray();
  w.Key("counts");
  w.StartArray();
  for (int i = 0; i < 60'000; ++i) w.Int64(count(rng));
  w.EndArray();
  w.EndObject();
  return out.GetString();
}

// Messages with user records: mostly text, with UTF-8 and characters that need escaping.
std::string stringDocument(std::mt19937_64& rng) {
  const std::vector<std::string> words = {
      "the",         "installer",  "download", "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
      "line\nbreak", "\"quoted\"", "path\\to", "progress",    "\xf0\x9f\x98\x80",
      "ready"};
  std::uniform_int_distribution<std::size_t> word(0, words.size() - 1), length(8, 24);
  const auto sentence = [&] {
    std::string s;
    for (std::size_t n = length(rng); n > 0; --n) s += words[word(rng)] + " ";
    return s;
  };
  rapidjson::StringBuffer out;
  Writer w(out);
  w.StartArray();
  for (int i = 0; i < 12'000; ++i) {
    w.StartObject();
    w.Key("id_str");
    w.String(std::to_string(1'000'000'000'000LL + i).c_str());
    w.Key("text");
    w.String(sentence().c_str());
    w.Key("lang");
    w.String("en");
    w.Key("user");
    w.StartObject();
    w.Key("name");
    w.String((words[word(rng)] + " " + words[word(rng)]).c_str());
    w.Key("screen_name");
    w.String(("user_" + std::to_string(i % 977)).c_str());
    w.Key("description");
    w.String(sentence().c_str());
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  return out.GetString();
}

// Many small records with short keys, as a product catalogue.
std::string objectDocument(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> small(0, 1000);
  rapidjson::StringBuffer out;
  Writer w(out);
  w.StartObject();
  w.Key("items");
  w.StartArray();
  for (int i = 0; i < 22'000; ++i) {
    w.StartObject();
    w.Key("id");
    w.Int(i);
    w.Key("name");
    w.String(("item-" + std::to_string(i)).c_str());
    w.Key("price");
    w.Double(small(rng) * 0.25);
    w.Key("inStock");
    w.Bool(small(rng) % 2 == 0);
    w.Key("tags");
    w.StartArray();
    w.String("a");
    w.String("bb");
    w.EndArray();
    w.Key("size");
    w.StartObject();
    w.Key("w");
    w.Int(small(rng));
    w.Key("h");
    w.Int(small(rng));
    w.Key("unit");
    w.String("mm");
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return out.GetString();
}

struct Document {
  std::string name;
  std::string text;
};

std::vector<Document>& documents() {
  static std::vector<Document> all = [] {
    std::mt19937_64 rng(42);
    std::vector<Document> made;
    made.push_back({"numbers", numberDocument(rng)});
    made.push_back({"strings", stringDocument(rng)});
    made.push_back({"objects", objectDocument(rng)});
    return made;
  }();
  return all;
}

// One library's way of doing the three operations on a document's text.
struct Library {
  std::string name;
  std::function<void(const std::string&)> read;
  // Parses `text` once, then returns what writes it (compact or readable) as often as called.
  std::function<std::function<std::string()>(const std::string& text, bool readable)> writer;
};

const std::vector<Library>& libraries() {
  static const std::vector<Library> all = {
      {"propertytree",
       [](const std::string& text) { benchmark::DoNotOptimize(readJsonFromBuffer(text)); },
       [](const std::string& text, bool readable) {
         auto tree = std::make_shared<PropertyTree>(readJsonFromBuffer(text));
         return std::function<std::string()>(
             [tree, readable] { return writeJsonToBuffer(*tree, readable); });
       }},
      {"rapidjson",
       [](const std::string& text) {
         rapidjson::Document document;
         document.Parse(text.c_str());
         benchmark::DoNotOptimize(document.IsObject());
       },
       [](const std::string& text, bool readable) {
         auto document = std::make_shared<rapidjson::Document>();
         document->Parse(text.c_str());
         return std::function<std::string()>([document, readable] {
           rapidjson::StringBuffer out;
           if (readable) {
             rapidjson::PrettyWriter<rapidjson::StringBuffer> w(out);
             document->Accept(w);
           } else {
             Writer w(out);
             document->Accept(w);
           }
           return std::string(out.GetString(), out.GetSize());
         });
       }},
      {"nlohmann",
       [](const std::string& text) { benchmark::DoNotOptimize(nlohmann::json::parse(text)); },
       [](const std::string& text, bool readable) {
         auto json = std::make_shared<nlohmann::json>(nlohmann::json::parse(text));
         return std::function<std::string()>(
             [json, readable] { return json->dump(readable ? 4 : -1); });
       }},
  };
  return all;
}

const char* const kOperations[] = {"read", "write", "write-readable"};
const char* const kLibraryNames[] = {"propertytree", "rapidjson", "nlohmann"};

std::function<void()> operation(const Library& library, const Document& document,
                                const std::string& op) {
  if (op == "read") return [&] { library.read(document.text); };
  auto write = library.writer(document.text, op == "write-readable");
  return [write] { benchmark::DoNotOptimize(write()); };
}

long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Peak resident memory in MiB that one run of the operation adds, measured in a child; -1 when
// the high-water mark cannot be reset here.
double peakMebibytes(const Library& library, const Document& document, const std::string& op) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const std::function<void()> run = operation(library, document, op);  // writes: parse first
    malloc_trim(0);
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    const long before = statusKilobytes("VmHWM:");
    run();
    const double peak = reset ? (statusKilobytes("VmHWM:") - before) / 1024.0 : -1;
    [[maybe_unused]] const auto written = write(pipeFds[1], &peak, sizeof peak);
    _exit(0);
  }
  close(pipeFds[1]);
  double peak = -1;
  if (read(pipeFds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

std::string key(const std::string& op, const std::string& doc, const std::string& library) {
  return op + "/" + doc + "/" + library;
}

// Keeps the console report and collects the real time per iteration of each benchmark: the median
// of its repetitions when repeated (on a shared machine the mean follows the slowest outliers).
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations <= 0) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        seconds[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
      }
    }
  }
  std::map<std::string, double> seconds;
};

void printSummary(const std::map<std::string, double>& seconds,
                  const std::map<std::string, double>& mebibytes) {
  std::printf("\n%-15s %-8s %6s %9s %9s %9s %10s %10s %9s %9s %9s %10s\n", "operation", "document",
              "MiB", "tree ms", "rapid ms", "nlohm ms", "tree/rapid", "tree/nlohm", "tree MiB",
              "rapid MiB", "nlohm MiB", "MiB/nlohm");
  for (const char* op : kOperations) {
    for (const Document& doc : documents()) {
      double ms[3], mib[3];
      for (int i = 0; i < 3; ++i) {
        const std::string name = key(op, doc.name, kLibraryNames[i]);
        ms[i] = seconds.count(name) != 0 ? seconds.at(name) * 1e3 : 0;
        mib[i] = mebibytes.at(name);
      }
      std::printf("%-15s %-8s %6.2f %9.2f %9.2f %9.2f %10.2f %10.2f %9.2f %9.2f %9.2f %10.3f\n", op,
                  doc.name.c_str(), doc.text.size() / 1048576.0, ms[0], ms[1], ms[2], ms[0] / ms[1],
                  ms[0] / ms[2], mib[0], mib[1], mib[2], mib[0] / mib[2]);
    }
  }
  std::printf(
      "Ratios are the property tree's time or peak memory over the peer's: above 1 means slower or "
      "bigger. Times are those of the benchmarks run; with --benchmark_repetitions, the median.\n");
}

}  // namespace
}  // namespace Orvane::Bench

int main(int argc, char** argv) {
  using namespace Orvane::Bench;
  benchmark::Initialize(&argc, argv);

  // Memory first, while the parent holds little besides the document texts.
  std::map<std::string, double> mebibytes;
  for (const char* op : kOperations) {
    for (const Document& doc : documents()) {
      for (const Library& library : libraries()) {
        mebibytes[key(op, doc.name, library.name)] = peakMebibytes(library, doc, op);
      }
    }
  }

  for (const char* op : kOperations) {
    for (const Document& doc : documents()) {
      for (const Library& library : libraries()) {
        auto run = std::make_shared<std::function<void()>>(operation(library, doc, op));
        benchmark::RegisterBenchmark(
            key(op, doc.name, library.name).c_str(),
            [run, &doc](benchmark::State& state) {
              for (auto _ : state) (*run)();
              state.SetBytesProcessed(state.iterations() * doc.text.size());
            })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printSummary(reporter.seconds, mebibytes);
  return 0;
}
