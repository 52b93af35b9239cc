// Install benchmark: two products of 100 MiB each (tar archives compressed with bzip2 -1, about
// 80 MB each) from a loopback server, against the shell's tools on the same images, in one run.
//   - install step: the install script runners (launcher and install.sh, as the controller runs
//     them), both products at once, against `tar -xjf` of both images in parallel;
//   - whole run: the controller with the program's parts (downloads, offscreen window with Install
//     pressed at once, install), against `curl | tar -xj` of both products in parallel.
// Prints the ratios; below 1 means the installer is faster. Not part of ctest:
//   build/bench/bench_install [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/execution/RatioReporter.h"
#include "platform/base/Hash.h"
#include "src/install/IInstallerExecutorObserver.h"
#include "src/install/linux/InstallerExecutor.h"
#include "src/logic/logic/InstallerLogic.h"
#include "src/utils/Settings.h"
#include "tests/src/installer/ProgramWindow.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Each id names a product's image, its URL and the subfolder where Installed looks for its files;
// images() and urls() follow this order, so one index fits all three.
const std::vector<std::string> kProducts = {"alpha", "beta"};
// 4,194,304 bytes; 25 such files make 104,857,600 bytes, which is 100 MiB.
constexpr std::size_t kFileSize = 4 << 20;
constexpr int kFilesPerProduct = 25;  // 100 MiB
// The part of each file that is random, so that bzip2 -1 leaves about 80 % of it.
constexpr std::size_t kRandomPart = kFileSize * 4 / 5;

// The single quotes keep spaces and shell characters in the path literal; the path itself must
// hold no single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Throws on any non-zero status, so a failed step ends the run instead of giving a figure. For a
// pipeline the shell reports the status of the last command only.
void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small picture for the splash pages.
std::string Picture() {
  // The buffer writes straight into `bytes`, and toStdString keeps zero bytes, so the PNG arrives
  // whole.
  QImage image(64, 36, QImage::Format_RGB32);
  image.fill(QColor("#264653"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The products' images and a loopback server with the configuration, the splash pictures and the
// images, made once for the run.
class Site {
 public:
  // Builds everything in the order of its dependencies: files, image, hash and URL for each
  // product, then the configuration that refers to them.
  Site() {
    const char* base = std::getenv("TMPDIR");
    // A relative or missing TMPDIR falls back to /tmp, so the paths stay valid whatever folder a
    // command runs in. mkdtemp needs the six X at the end and replaces them in place.
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/install-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no work folder");
    work_ = pattern;
    // The fixed seed gives the same file contents in each run, so figures from different runs can
    // be compared.
    std::mt19937_64 random(42);
    Json installers = Json::array();
    int order = 0;
    for (const auto& id : kProducts) {
      const fs::path content = work_ / ("content-" + id);
      fs::create_directories(content / "lib");
      for (int i = 0; i < kFilesPerProduct; ++i) {
        std::string data(kFileSize, '\0');
        // Fills whole 8-byte words only: the random part is 3,355,443 bytes, the last word starts
        // at 3,355,432, and the three bytes left over stay zero.
        for (std::size_t at = 0; at + 8 <= kRandomPart; at += 8) {
          const auto value = random();
          std::memcpy(data.data() + at, &value, 8);
        }
        // The rest repeats a seven-character line, which compresses to almost nothing.
        for (std::size_t at = kRandomPart; at < kFileSize; ++at) data[at] = "orvane\n"[at % 7];
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before tar reads it.
        std::ofstream(content / "lib" / ("part" + std::to_string(i) + ".bin"), std::ios::binary)
            << data;
      }
      images_.push_back(work_ / (id + ".dmg"));
      // Packing "." from inside the content folder makes the entries start at lib/, so unpacking
      // into folder/alpha gives folder/alpha/lib/part0.bin. The image is a bzip2 tar despite its
      // .dmg name.
      Shell("tar -C " + Quoted(content) + " -cf - . | lbzip2 -1 > " + Quoted(images_.back()));
      // Only the image is needed from here on; this frees 100 MiB before the next product is made.
      fs::remove_all(content);
      const std::string image = Read(images_.back());
      const std::string path = "/products/" + id + ".dmg";
      server_.setReply(path, Test::Reply::text(200, image));
      urls_.push_back(server_.url(path));
      // The hash is taken from the very bytes the server sends. The order counts from 1: alpha
      // gets "1" and beta "2", as strings.
      installers.push_back({{"id", Item(id)},
                            {"url", Item(urls_.back())},
                            {"display_name", Item("Orvane " + id)},
                            {"install_order", Item(std::to_string(++order))},
                            {"Sha256", Item(Core::SHA256(image))}});
    }
    Json splash = Json::object();
    for (const char* page : {"start", "progress", "wait", "ready"}) {
      const std::string path = std::string("/images/") + page + ".png";
      server_.setReply(path, Test::Reply::text(200, Picture()));
      splash[page] = Item(server_.url(path));
    }
    server_.setReply("/statistics", Test::Reply::text(200, R"({"success":true})"));
    // nlohmann::json turns a braced list of pairs that start with a string into an object, so the
    // nesting here is the nesting of the served document.
    const Json config{
        {"configname", "install_bench"},
        {"data",
         {{"Installers", installers},
          {"MacSpecific", {{"BUNDLE_NAME", Item("bench")}, {"BUNDLE_VERSION", Item("1.0")}}},
          {"Product", {{"version", Item("1.0")}, {"build_name", Item("install_bench")}}},
          {"Splash", splash},
          {"Statistics",
           {{"url", Item(server_.url("/statistics"))},
            {"id", Item("install-bench")},
            {"targetApplicationId", Item("bench")}}}}}};
    server_.setReply("/config.json", Test::Reply::text(200, config.dump()));
  }
  // The server stops before its files go. Removal takes an error code because an exception leaving
  // a destructor would end the program.
  ~Site() {
    server_.stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }
  // A copy would remove the same work folder a second time.
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  const fs::path& work() const { return work_; }
  const std::vector<fs::path>& images() const { return images_; }
  const std::vector<std::string>& urls() const { return urls_; }
  std::string configUrl() const { return server_.url("/config.json"); }

  // An empty folder to install into.
  fs::path FreshFolder(const std::string& name) const {
    // Files left by an earlier iteration would let Installed succeed without an install, so the
    // folder is emptied first.
    const fs::path folder = work_ / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  }

 private:
  // Wraps a value in the form the configuration uses for its settings: "1.0" becomes
  // {"DefaultValue":"1.0"}.
  static Json Item(const std::string& value) { return Json{{"DefaultValue", value}}; }

  fs::path work_;
  Test::LoopbackHttpServer server_;
  std::vector<fs::path> images_;
  std::vector<std::string> urls_;
};

// Built on the first call, which each benchmark makes before its loop, so the costly preparation
// is never timed. Later benchmarks reuse the same images.
Site& TheSite() {
  static Site site;
  return site;
}

// Whether both products were unpacked into `folder`.
bool Installed(const fs::path& folder) {
  for (const auto& id : kProducts) {
    std::error_code error;
    // With an error code, file_size returns the largest value instead of throwing when the file is
    // missing, so a missing file counts as a wrong size. Only the first part of each product is
    // looked at.
    if (fs::file_size(folder / id / "lib" / "part0.bin", error) != kFileSize) return false;
  }
  return true;
}

// Reads the clock before checking the files, so the check is not timed. Benchmarks with
// UseManualTime must set this time in each iteration.
void Report(benchmark::State& state, Clock::time_point start, const fs::path& folder) {
  state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  if (!Installed(folder)) state.SkipWithError("the products were not installed");
}

// Collects the runners' results for a thread that waits for them; the mutex guards states_ between
// that thread and the callbacks.
class Results final : public IInstallerExecutorObserver {
 public:
  void OnProcessStarted(const std::string&) override {}
  void OnProcessFinished(const std::string&, ProcessState state) override {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
    changed_.notify_all();
  }
  // A runner that finished before this call still counts, because the condition looks at the
  // stored states. There is no time limit: with fewer than `count` results it keeps waiting.
  std::vector<ProcessState> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return states_.size() >= count; });
    return states_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ProcessState> states_;
};

void BM_InstallStep_Runners(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    const fs::path folder = site.FreshFolder("runners");
    Settings::Set(Settings::INSTALL_FOLDER, boost::filesystem::path(folder.string()));
    // Declared before the runners, which report to it, so that it is destroyed after them.
    Results results;
    InstallerExecutor::Options options;
    options.scriptsFolder = ORVANE_SCRIPTS_DIR;
    std::vector<std::unique_ptr<InstallerExecutor>> runners;
    for (std::size_t i = 0; i < kProducts.size(); ++i) {
      runners.push_back(std::make_unique<InstallerExecutor>(
          results, kProducts[i], site.images()[i].string(), "", options));
    }
    // The runners are built by now, so only their execution is timed.
    const auto start = Clock::now();
    for (auto& runner : runners) runner->Execute();
    results.WaitFor(runners.size());
    Report(state, start, folder);
    // Clears the process-wide setting so that the next benchmark does not inherit this folder.
    Settings::Unset(Settings::INSTALL_FOLDER);
  }
}

void BM_InstallStep_Tar(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    const fs::path folder = site.FreshFolder("tar");
    std::string command;
    for (std::size_t i = 0; i < kProducts.size(); ++i) {
      // tar -C needs an existing folder; making it here keeps that work out of the time.
      fs::create_directories(folder / kProducts[i]);
      command +=
          "tar -xjf " + Quoted(site.images()[i]) + " -C " + Quoted(folder / kProducts[i]) + " & ";
    }
    const auto start = Clock::now();
    // Each command ends in "&", so the tars run side by side until the wait. A bare wait returns 0
    // whatever the jobs returned, so Report finds a failed tar by its missing files.
    Shell(command + "wait");
    Report(state, start, folder);
  }
}

void BM_WholeRun_Installer(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    Test::TempEnvironment environment;
    // Qt reads this variable when the application object is created, so it must be set before the
    // program's parts are made.
    environment.set("QT_QPA_PLATFORM", "offscreen");
    const fs::path folder = site.FreshFolder("installer");
    environment.set("ORVANE_INSTALL_FOLDER", folder.string());
    Settings::Set(Settings::CONFIG_URL, site.configUrl());
    const auto start = Clock::now();
    {
      // The inner scope destroys the logic and the timer before Report reads the clock, so closing
      // down is part of the measured run.
      InstallerLogic logic(Test::ProgramParts("bench-visitor"));
      // The user presses Install as soon as it shows.
      QTimer user;
      QObject::connect(&user, &QTimer::timeout, [] {
        auto* consent = Test::FindInWindow<QCheckBox>("consentCheckBox");
        auto* install = Test::FindInWindow<QPushButton>("installButton");
        // The widgets may not exist yet, hence the null checks. Once consent is ticked the later
        // ticks do nothing, so Install is pressed once.
        if (consent && install && consent->isVisible() && !consent->isChecked()) {
          consent->click();
          install->click();
        }
      });
      // The timer fires only while an event loop runs, so the clicks happen inside Start; polling
      // adds up to about 10 ms.
      user.start(10);
      if (logic.Start()) state.SkipWithError("the installer could not run");
    }
    Report(state, start, folder);
    Settings::Unset(Settings::CONFIG_URL);
  }
}

void BM_WholeRun_CurlTar(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    const fs::path folder = site.FreshFolder("curl");
    std::string command;
    for (std::size_t i = 0; i < kProducts.size(); ++i) {
      fs::create_directories(folder / kProducts[i]);
      // curl -f gives no body on an HTTP error, so tar never sees an error page. The pipe lets tar
      // unpack while the download is still running.
      command += "curl -sf '" + site.urls()[i] + "' | tar -xjf - -C " +
                 Quoted(folder / kProducts[i]) + " & ";
    }
    const auto start = Clock::now();
    Shell(command + "wait");
    Report(state, start, folder);
  }
}

// Seconds-long runs: one iteration each, timed by hand so that making folders does not count.
BENCHMARK(BM_InstallStep_Runners)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallStep_Tar)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun_Installer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun_CurlTar)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Orvane

// In each pair the installer comes first and the shell's tools second: 900 ms against 1000 ms
// gives 0.90.
int main(int argc, char** argv) {
  return Orvane::Bench::RunWithRatios(argc, argv,
                                      {{"BM_InstallStep_Runners", "BM_InstallStep_Tar"},
                                       {"BM_WholeRun_Installer", "BM_WholeRun_CurlTar"}});
}
