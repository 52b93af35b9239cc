/*
 * Runs real shell scripts through the installer runner and checks what comes back: the state
 * reported to the observer, the logged output pieces, the processes left behind and the plist and
 * lock files in the preference folder. A typical test writes a launcher script, starts a runner on
 * it, waits for the observer's result and then reads the captured log. Later tests set up files of
 * ended, running and foreign installers to see which ones a sweep or a program's exit removes. The
 * last tests check the helpers without starting a script: the environment pairs, the output
 * splitter and the applications folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/process/args.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/io.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/AppLocations.h"
#include "src/install/OutputPieces.h"
#include "src/install/linux/InstallerExecutor.h"
#include "tests/src/install/RunnerFixtures.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/ExchangeLoop.h"
#include "tests/support/FileContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

using Test::Eventually;
using Test::HasLine;
using Test::LogCapture;
using Test::ProcessEnded;
using Test::RecordingObserver;
using Test::ScratchFolder;
using Test::TempEnvironment;
using State = IInstallerExecutorObserver::ProcessState;

const std::string kProduct = "com.orvane.product";
// A user other than the one running the tests ("nobody").
constexpr uid_t kOtherUser = 65534;
// Start of a log line that carries script output: the severity letter, then the runner's text. It
// is built from kProduct, so it has to stay below it in the file.
const std::string kPiecePrefix = "I process " + kProduct + " wrote output: ";

// Runners over a launcher script written by the test, in a private user environment.
class InstallerExecutorTest : public ::testing::Test {
 protected:
  // The launcher goes to the same path on each call, so a second call in one test also replaces
  // the script of a runner made before it that has not started yet.
  std::unique_ptr<InstallerExecutor> Runner(const std::string& launcher,
                                            AbstractInstallerExecutor::Limits limits = {}) {
    scripts_.write(InstallerExecutor::kLauncherScript, launcher);
    InstallerExecutor::Options options;
    options.scriptsFolder = scripts_.path().string();
    options.limits = limits;
    return std::make_unique<InstallerExecutor>(
        observer_, kProduct, (environment_.tmp() / "image.dmg").string(), "", options);
  }

  // Starts the runner and waits for its result.
  State Run(InstallerExecutor& runner) {
    runner.Execute();
    const auto finished = observer_.waitForFinished();
    EXPECT_EQ(finished.size(), 1u);
    // EXPECT_EQ doesn't stop the test, so after a timeout the list may be empty here and front()
    // must not be called on it.
    return finished.empty() ? State::NO_RESULT : finished.front().state;
  }

  // The messages of the logged output pieces, in order.
  std::vector<std::string> Pieces() const {
    // Drops the prefix and keeps the rest as logged, so an empty piece gives an empty string and
    // control characters appear in their escaped form.
    std::vector<std::string> pieces;
    for (const auto& line : log_.lines()) {
      if (line.starts_with(kPiecePrefix)) pieces.push_back(line.substr(kPiecePrefix.size()));
    }
    return pieces;
  }

  // A launcher that starts a long sleep in the background, writes its pid, says "ready" and waits.
  std::string SleepingLauncher() const {
    // The pid is written before "ready" is printed, so a test that has seen "ready" in the log can
    // read the file. The carriage return ends the piece at once, since the script itself goes on
    // waiting and its output stays open.
    return "sleep 1000 &\necho $! > '" + (scripts_.path() / "child.pid").string() +
           "'\nprintf 'ready\\r'\nwait\n";
  }
  pid_t SleepingChild() const { return Orvane::Test::ReadPid(scripts_.path() / "child.pid"); }

  // The user's plist folder, made.
  std::filesystem::path InstallEnvFolder() const {
    // Tests put files here before a runner exists, so the folder can't be left for a runner to
    // make.
    const auto folder = environment_.configHome() / "Preferences";
    std::filesystem::create_directories(folder);
    return folder;
  }
  // An install environment file of the installer with process id `pid`.
  std::filesystem::path InstallEnvFile(pid_t pid, const std::string& rest) const {
    // `rest` brings its own leading dot: pid 12 with ".lock" gives
    // "com.orvane.install_env.12.lock".
    return InstallEnvFolder() / ("com.orvane.install_env." + std::to_string(pid) + rest);
  }

  // Runners are locals of the test bodies and so are destroyed before these members, which matters
  // because a runner reports to observer_ even from its destructor.
  TempEnvironment environment_;
  ScratchFolder scripts_;
  LogCapture log_;
  RecordingObserver observer_;
};

struct ExitCase {
  int code;
  State state;
};

// GoogleTest finds this by the argument's type and uses it in failure messages, where it would
// otherwise print the raw bytes of the struct.
void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << "exit " << c.code << " -> state " << c.state;
}

class ExitCodeTest : public InstallerExecutorTest,
                     public ::testing::WithParamInterface<ExitCase> {};

// The same state has to show up in three places: the observer's callback, the runner's GetState
// and the log line, which holds both the exit code and the state as numbers.
TEST_P(ExitCodeTest, ExitCodeBecomesTheState) {
  auto runner = Runner("exit " + std::to_string(GetParam().code) + "\n");
  EXPECT_EQ(Run(*runner), GetParam().state);
  EXPECT_EQ(runner->GetState(), GetParam().state);
  EXPECT_TRUE(HasLine(log_, 'I',
                      kProduct +
                          ": process finished with exit code = " + std::to_string(GetParam().code) +
                          ", exit state = " + std::to_string(GetParam().state)));
}

// Codes 0 to 9 each have a row, with 9 as a second kind of success. Code 1, and the sampled codes
// above 9 up to 255, the highest a process can exit with, give UNKNOWN_ERROR.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitCodeTest,
    ::testing::Values(ExitCase{0, State::SUCCESS}, ExitCase{1, State::UNKNOWN_ERROR},
                      ExitCase{2, State::INSTALLER_PREPARATION_CANCELLED},
                      ExitCase{3, State::INSTALLER_RETRY_CANCELLED},
                      ExitCase{4, State::PRODUCT_RUNNING},
                      ExitCase{5, State::PRODUCT_STARTED_ON_UNINSTALL},
                      ExitCase{6, State::INSTALLER_ERROR}, ExitCase{7, State::UNINSTALLER_ERROR},
                      ExitCase{8, State::INCORRECT_PATH}, ExitCase{9, State::SUCCESS_ALT},
                      ExitCase{10, State::UNKNOWN_ERROR}, ExitCase{42, State::UNKNOWN_ERROR},
                      ExitCase{255, State::UNKNOWN_ERROR}));

// Signal numbers that, taken for exit codes, would read as success (9), cancellation (3),
// failure reasons (6, 8): a killed script is an unknown error whatever the signal.
class KilledScriptTest : public InstallerExecutorTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledScriptTest, IsNeverASuccess) {
  // $$ is the shell's own process id, so the script kills itself. If the signal did not end it,
  // exit 0 would report SUCCESS and the test would fail.
  auto runner = Runner(std::string("kill -s ") + GetParam() + " $$\nexit 0\n");
  EXPECT_EQ(Run(*runner), State::UNKNOWN_ERROR);
  // The expected text stops before the signal's number, so one check serves all four signals.
  EXPECT_TRUE(HasLine(log_, 'I', kProduct + ": process ended by signal "));
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledScriptTest,
                         ::testing::Values("KILL", "QUIT", "ABRT", "FPE"));

// OnProcessStarted runs inside Execute, on the caller's thread, while the result comes from
// another thread. An observer therefore has to expect its two callbacks on different threads.
TEST_F(InstallerExecutorTest, CallbacksComeOnTheCallingThreadThenOnTheWaitingThread) {
  auto runner = Runner("exit 0\n");
  EXPECT_EQ(Run(*runner), State::SUCCESS);
  ASSERT_EQ(observer_.started().size(), 1u);
  EXPECT_EQ(observer_.started().front().name, kProduct);
  EXPECT_EQ(observer_.started().front().thread, std::this_thread::get_id());
  EXPECT_EQ(observer_.finished().front().name, kProduct);
  EXPECT_NE(observer_.finished().front().thread, std::this_thread::get_id());
}

// `script` is the launcher's text and `pieces` is what Pieces() should return, in order.
struct OutputCase {
  const char* name;
  std::string script;
  std::vector<std::string> pieces;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputTest : public InstallerExecutorTest,
                   public ::testing::WithParamInterface<OutputCase> {};

// Text after the last carriage return is logged when the output ends: "a\rb" gives "a" and "b",
// while "a\r" would add nothing after "a".
TEST_P(OutputTest, EachCarriageReturnEndsALoggedPiece) {
  auto runner = Runner(GetParam().script);
  EXPECT_EQ(Run(*runner), State::SUCCESS);
  EXPECT_EQ(Pieces(), GetParam().pieces);
}

// The doubled backslashes leave the escapes for the shell's printf to turn into bytes. Two
// carriage returns in a row enclose an empty piece, which is logged and not skipped, and standard
// error goes into the same sequence as standard output.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputTest,
    ::testing::Values(
        OutputCase{"TwoWords", "printf 'a\\rb'\n", {"a", "b"}},
        // Kept inside the piece, escaped: a line feed would start a log line of its own.
        OutputCase{"LineFeedsOnly", "printf 'one\\ntwo\\n'\n", {"one\\x0Atwo\\x0A"}},
        OutputCase{"StandardErrorToo", "printf 'out\\r'\nprintf 'err\\r' >&2\n", {"out", "err"}},
        OutputCase{"EmptyPiece", "printf 'x\\r\\ry\\r'\n", {"x", "", "y"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(InstallerExecutorTest, OutputWithoutCarriageReturnsIsLoggedInBoundedPieces) {
  // Three pieces for 20000 bytes need a limit from 6667 to 9999 bytes a piece, so a change of
  // OutputPieces::kMaxPieceSize beyond that range has to change this count too.
  constexpr std::size_t kBytes = 20000;
  auto runner = Runner("head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' x\n");
  EXPECT_EQ(Run(*runner), State::SUCCESS);
  const auto pieces = Pieces();
  ASSERT_EQ(pieces.size(), 3u);
  std::string all;
  for (const auto& piece : pieces) {
    EXPECT_LE(piece.size(), OutputPieces::kMaxPieceSize);
    all += piece;
  }
  // Joining the pieces shows that no byte was lost or repeated where the output was cut.
  EXPECT_EQ(all, std::string(kBytes, 'x'));
}

// What /proc shows for descriptor `fd` of process `pid` ("pipe:[inode]" and the like).
std::string DescriptorTarget(const std::string& pid, int fd) {
  // With the error_code overload a descriptor that is not open gives an empty string instead of an
  // exception.
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + pid + "/fd/" + std::to_string(fd), error);
}

TEST_F(InstallerExecutorTest, ScriptInheritsNoneOfTheInstallersDescriptors) {
  // Opened the way libraries and other runners open theirs: inheritable.
  int leaky[2];
  // Plain pipe() sets no close-on-exec flag, so both ends would pass into the script unless the
  // runner keeps them out.
  ASSERT_EQ(::pipe(leaky), 0);
  std::string script;
  for (const int fd : leaky) {
    // The shell looks up the same descriptor numbers in its own process and prints what they point
    // to, or nothing when they are closed.
    script += "printf '%s\\r' \"$(readlink /proc/$$/fd/" + std::to_string(fd) + ")\"\n";
  }
  auto runner = Runner(script);
  const auto state = Run(*runner);
  // Read while the pipe is still open, since the links disappear with the descriptors. Targets are
  // compared, not just checked for being empty, because the script may use the same number for a
  // file of its own.
  const std::vector<std::string> installers = {DescriptorTarget("self", leaky[0]),
                                               DescriptorTarget("self", leaky[1])};
  ::close(leaky[0]);
  ::close(leaky[1]);
  EXPECT_EQ(state, State::SUCCESS);
  const auto seen = Pieces();
  // There has to be one piece for each descriptor before the loop uses the index on both lists; an
  // empty piece counts as well.
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NE(seen[i], installers[i]) << i;
}

TEST_F(InstallerExecutorTest, ScriptStartsWithNoSignalIgnoredOrBlocked) {
  // The installer's HTTP client ignores SIGPIPE; a blocked SIGTERM stands for any other state of
  // the thread that starts the script.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  // An ignored signal and a blocked one both survive fork and exec, so the script would start with
  // them unless the runner resets them. SIGTERM is the one a shell script is normally asked to end
  // with.
  sigset_t terminate;
  sigset_t mask;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &terminate, &mask), 0);
  // grep reads its own status, which it inherited from the script's shell. tr turns the line feeds
  // into carriage returns, so each of the two lines becomes a logged piece.
  auto runner = Runner("grep -E '^Sig(Blk|Ign):' /proc/self/status | tr '\\n' '\\r'\n");
  const auto state = Run(*runner);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  // Both the mask and the handler are put back before the first check, so a failure doesn't leave
  // the test process changed for later tests.
  std::signal(SIGPIPE, previous);

  EXPECT_EQ(state, State::SUCCESS);
  // \x09 is the escaped tab after the name, and the sixteen zeros are a 64-bit signal mask with no
  // bit set.
  EXPECT_EQ(Pieces(), (std::vector<std::string>{"SigBlk:\\x090000000000000000",
                                                "SigIgn:\\x090000000000000000"}));
}

TEST_F(InstallerExecutorTest, ResultDoesNotWaitForAProcessThatKeepsTheOutputOpen) {
  // The background sleep inherits the script's output, so the pipe reaches no end of file when the
  // script exits. A runner that waited for that would report only after 1000 seconds.
  auto runner = Runner("sleep 1000 &\necho $! > '" + (scripts_.path() / "child.pid").string() +
                       "'\nprintf 'done\\r'\nexit 5\n");
  EXPECT_EQ(Run(*runner), State::PRODUCT_STARTED_ON_UNINSTALL);
  // Output written before the exit is still logged, although the pipe stays open.
  EXPECT_EQ(Pieces(), std::vector<std::string>{"done"});
  const pid_t child = SleepingChild();
  // Guards the kill below too: a pid of 0 or -1 would signal a whole group of processes instead of
  // one.
  ASSERT_GT(child, 0);
  // It outlives the script by design; the runner signals nothing after the script was reaped.
  EXPECT_FALSE(ProcessEnded(child));
  ::kill(child, SIGKILL);
}

TEST_F(InstallerExecutorTest, TimeLimitEndsTheScriptAndWhatItStarted) {
  AbstractInstallerExecutor::Limits limits;
  // Leaves the script time to start its sleep and write the pid file, and is far below the 1000
  // seconds it would otherwise last.
  limits.timeLimit = std::chrono::seconds(2);
  auto runner = Runner(SleepingLauncher(), limits);
  // A script ended by the time limit has no exit code to map, so the state is NO_RESULT and not
  // UNKNOWN_ERROR, as it is for one killed by a signal from elsewhere.
  EXPECT_EQ(Run(*runner), State::NO_RESULT);
  EXPECT_EQ(runner->GetState(), State::NO_RESULT);
  EXPECT_TRUE(HasLine(log_, 'I', kProduct + ": process interrupted by timeout"));
  const pid_t child = SleepingChild();
  ASSERT_GT(child, 0);
  // Polled because the sleep is the script's child and not this process's, so there is nothing
  // here to wait on for its end.
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(child); }));
}

TEST_F(InstallerExecutorTest, DestroyingARunningRunnerEndsTheScriptAndReportsFirst) {
  auto runner = Runner(SleepingLauncher());
  // The path is copied while the runner lives, since it is needed after the runner is gone.
  const auto plist = runner->installEnvPlist();
  EXPECT_TRUE(std::filesystem::exists(plist));
  runner->Execute();
  // From here on the script is known to run and its pid file to be written, so the destructor
  // meets a busy runner and not one still starting.
  ASSERT_TRUE(log_.waitForLine("wrote output: ready"));
  const pid_t child = SleepingChild();
  runner.reset();

  // Everything happened before the destructor returned: nothing is waited for here.
  const auto finished = observer_.finished();
  ASSERT_EQ(finished.size(), 1u);
  // The exact state is left open; what counts is that an interrupted installation is not reported
  // as either kind of success.
  EXPECT_NE(finished.front().state, State::SUCCESS);
  EXPECT_NE(finished.front().state, State::SUCCESS_ALT);
  EXPECT_FALSE(std::filesystem::exists(plist));
  ASSERT_GT(child, 0);
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(child); }));
}

// Without a wait for output, the destructor may come before the script has got going. The result
// still has to arrive exactly once before the destructor returns.
TEST_F(InstallerExecutorTest, DestroyingRightAfterExecuteStillReportsOnce) {
  // exec replaces the shell with sleep, so there is a single process to end.
  auto runner = Runner("exec sleep 1000\n");
  runner->Execute();
  runner.reset();
  const auto finished = observer_.finished();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_NE(finished.front().state, State::SUCCESS);
  EXPECT_NE(finished.front().state, State::SUCCESS_ALT);
}

TEST_F(InstallerExecutorTest, MissingProgramIsReportedAsNoResult) {
  // The launcher is there, so the missing shell is the only reason for the start to fail.
  scripts_.write(InstallerExecutor::kLauncherScript, "exit 0\n");
  InstallerExecutor::Options options;
  options.shell = (scripts_.path() / "no-such-shell").string();
  options.scriptsFolder = scripts_.path().string();
  InstallerExecutor runner(observer_, kProduct, (environment_.tmp() / "image.dmg").string(), "",
                           options);
  EXPECT_EQ(Run(runner), State::NO_RESULT);
  EXPECT_TRUE(HasLine(log_, 'I', "Creating process failed, system error "));
  EXPECT_TRUE(HasLine(log_, 'E', "TrackException"));
  EXPECT_TRUE(HasLine(log_, 'I', "Failed to start installer"));
  // The start callback comes even though no process was created, so an observer gets the same pair
  // of calls, on the same kinds of threads, as in a normal run.
  ASSERT_EQ(observer_.started().size(), 1u);
  EXPECT_EQ(observer_.started().front().thread, std::this_thread::get_id());
  EXPECT_NE(observer_.finished().front().thread, std::this_thread::get_id());
}

// An exception from OnProcessStarted is logged and goes no further: the script runs on and its
// exit code 3 still becomes the result.
TEST_F(InstallerExecutorTest, FailingStartCallbackStillEndsWithTheResult) {
  observer_.throwOnStart = true;
  auto runner = Runner("exit 3\n");
  EXPECT_EQ(Run(*runner), State::INSTALLER_RETRY_CANCELLED);
  EXPECT_TRUE(HasLine(log_, 'E', "OnProcessStarted failed: no locale for you"));
}

// A platform runner whose wait fails at once, on a script that would run for long.
class FailingWaitRunner final : public AbstractInstallerExecutor {
 public:
  explicit FailingWaitRunner(IInstallerExecutorObserver& observer)
      : AbstractInstallerExecutor(observer, kProduct, {"/bin/sh", "-c", "exec sleep 1000"}, {}) {}
  // Joins the waiting thread while this class's overrides and `pid` still exist; by the time the
  // base destructor runs, they are gone.
  ~FailingWaitRunner() override { StopAndJoin(); }

  boost::process::child StartProcess(const std::vector<std::string>& args,
                                     boost::process::ipstream& output) override {
    // The first argument is the program and the rest are its arguments, so `args` must not be
    // empty.
    boost::process::child child(
        boost::process::exe = args.front(),
        boost::process::args = std::vector<std::string>(args.begin() + 1, args.end()),
        boost::process::std_out > output);
    // Kept for the test, which reads it only once the result has come.
    pid = child.id();
    return child;
  }
  void WaitInstaller(boost::process::ipstream&, boost::process::child&,
                     const std::string&) override {
    // Leaves the wait with the script still running, so ending the script is up to the base class.
    throw std::runtime_error("no more threads");
  }

  pid_t pid = 0;
};

TEST_F(InstallerExecutorTest, FailingWaitStillEndsWithAResultAndTheScript) {
  FailingWaitRunner runner(observer_);
  runner.Execute();
  const auto finished = observer_.waitForFinished();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished.front().state, State::NO_RESULT);
  EXPECT_TRUE(HasLine(log_, 'E', "WaitInstaller failed: no more threads"));
  ASSERT_GT(runner.pid, 0);
  // Checked once, without polling: the script has to be gone by the time the result is reported.
  EXPECT_TRUE(ProcessEnded(runner.pid));
}

// The second Execute doesn't wait for the test to see the first result, and neither run may be
// lost: the observer gets two results, one for each call.
TEST_F(InstallerExecutorTest, SecondExecuteRunsTheScriptAgainAfterTheFirstResult) {
  auto runner = Runner("exit 3\n");
  runner->Execute();
  runner->Execute();
  const auto finished = observer_.waitForFinished(2);
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].state, State::INSTALLER_RETRY_CANCELLED);
  EXPECT_EQ(finished[1].state, State::INSTALLER_RETRY_CANCELLED);
}

// The pipes this process has open.
std::size_t OpenPipes() {
  std::size_t pipes = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The link of a pipe reads "pipe:[number]". The error_code overload lets an entry that has
    // vanished since the listing count as no pipe instead of ending the test.
    if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("pipe:")) ++pipes;
  }
  return pipes;
}

TEST_F(InstallerExecutorTest, RunsLeaveNoPipeOpenOnceTheRunnerIsGone) {
  // Pipes that the test program itself holds are counted before and after, so only those left by
  // the runner make a difference.
  const auto before = OpenPipes();
  auto runner = Runner("printf 'run\\r'\n");
  runner->Execute();
  runner->Execute();
  // Both runs have to finish first, so that the count covers the pipes of two complete runs.
  EXPECT_EQ(observer_.waitForFinished(2).size(), 2u);
  runner.reset();
  EXPECT_EQ(OpenPipes(), before);
}

TEST_F(InstallerExecutorTest, EachRunnerOwnsItsInstallEnvironment) {
  auto first = Runner("exit 0\n");
  auto second = Runner("exit 0\n");
  const auto folder = environment_.configHome() / "Preferences";
  EXPECT_EQ(first->installEnvPlist().parent_path(), folder);
  // Both runners belong to one process, so its id alone can't tell their files apart; the names
  // have to differ in a later part.
  EXPECT_NE(first->installEnvPlist(), second->installEnvPlist());
  EXPECT_TRUE(first->installEnvPlist().filename().string().starts_with("com.orvane.install_env."));
  const auto firstPlist = first->installEnvPlist();
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(firstPlist));
  EXPECT_TRUE(std::filesystem::exists(second->installEnvPlist()));
}

// A process that holds an flock on `file` until Release: another installer, alive, whose process
// id this process cannot see.
class LockHolder {
 public:
  // Two pipes keep the processes in step: the child writes a byte to `ready` once it has the lock,
  // and it lives until the parent closes its end of `release`. The constructor returns only after
  // the byte has come or the child has failed.
  explicit LockHolder(const std::filesystem::path& file) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      // Opened in the child, because an flock belongs to the open file and not to the process: a
      // descriptor inherited from the parent would share its lock with the parent.
      const int fd = ::open(file.c_str(), O_RDONLY);
      // The child leaves through _exit, which skips the exit handlers and buffered output it
      // copied from the test process.
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char byte = 'x';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      ::close(release[1]);
      // Blocks until the parent closes its end. The child has just closed its own copy of that
      // end, without which this read would see no end of file.
      while (::read(release[0], &byte, 1) != 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    // If the child exits before it has the lock, the pipe closes without a byte, read returns 0
    // and held_ stays false.
    held_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
  }
  // The constructor doesn't throw when the lock was not taken, so a test has to check this before
  // it relies on the lock.
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// The process id of a process that has ended.
pid_t EndedProcess() {
  // The child is reaped before its id is returned, so no zombie is left that would still make the
  // id look alive.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// An installer's files go only once its owner lock is there and nobody holds it: not by its
// process id, which may be reused by another process or belong to another process namespace.
TEST_F(InstallerExecutorTest, SweepRemovesOnlyTheFilesOfInstallersThatEnded) {
  const pid_t ended = EndedProcess();
  const pid_t unproven = EndedProcess();
  const pid_t reused = ::getppid();  // alive, but no installer
  const auto folder = InstallEnvFolder();
  // The install environment of a reused process id, with the lock its owner no longer holds.
  const std::vector<std::filesystem::path> removed = {InstallEnvFile(reused, ".1.x.plist"),
                                                      InstallEnvFile(reused, ".lock")};
  for (const auto& path : removed) std::ofstream(path) << "left by an installer that ended";
  // Of a running installer whose process id looks ended here, and one without a lock file.
  const auto running = InstallEnvFile(ended, ".2.x.plist");
  std::ofstream(running) << "in use";
  std::ofstream(InstallEnvFile(ended, ".lock")) << "";
  // The child takes the lock on the file just written above, so this installer counts as running
  // although its process id has ended.
  LockHolder holder(InstallEnvFile(ended, ".lock"));
  ASSERT_TRUE(holder.held());
  const auto runner = Runner("exit 0\n");  // this process's own, under its lock
  // Files kept for different reasons: the first two are under a held lock, the third has no lock
  // file to prove its owner ended, the fourth is no install environment, and the last belongs to
  // this process's live runner.
  const std::vector<std::filesystem::path> kept = {
      running, InstallEnvFile(ended, ".lock"), InstallEnvFile(unproven, ".3.x.plist"),
      folder / "com.orvane.other.plist", runner->installEnvPlist()};
  for (const auto& path : kept) {
    // Fills in only what is missing, since opening an existing file this way would empty it, the
    // live runner's plist included.
    if (!std::filesystem::exists(path)) std::ofstream(path) << "kept";
  }

  RemoveEndedInstallEnvironments();
  for (const auto& path : removed) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// A preference folder that is another user's link (to root's folder, say, under a root run with
// the caller's environment) is not this run's: the script still gets its values, but nothing is
// written, locked or swept there.
TEST_F(InstallerExecutorTest, APreferenceFolderThatIsAnotherUsersLinkIsLeftAlone) {
  const auto theirs = environment_.root() / "theirs";
  std::filesystem::create_directories(theirs);
  const auto folder = environment_.configHome() / "Preferences";
  std::filesystem::create_directory_symlink(theirs, folder);
  // lchown changes the owner of the link itself and not of the folder it points to, and only a
  // privileged user may give it away.
  if (::lchown(folder.c_str(), kOtherUser, -1) != 0) GTEST_SKIP() << "needs root to give a link";
  // These names, with an unheld lock beside the plist, are just what a sweep removes, so they
  // would vanish if it followed the link.
  const std::string ended = "com.orvane.install_env." + std::to_string(::getppid());
  for (const std::string& name :
       {std::string("settings.json"), ended + ".1.x.plist", ended + ".lock"}) {
    std::ofstream(theirs / name) << "theirs";
  }
  const auto listing = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(theirs)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  };
  const auto before = listing();

  auto runner = Runner("exit 0\n");
  // An empty path tells that the runner has no plist, which doesn't keep the script from running.
  EXPECT_TRUE(runner->installEnvPlist().empty());
  EXPECT_EQ(Run(*runner), State::SUCCESS);
  runner.reset();
  RemoveEndedInstallEnvironments();

  EXPECT_EQ(listing(), before);
  // The runner and the sweep both come across the folder, but it is logged a single time.
  EXPECT_EQ(log_.linesContaining("Not using the folder \"" + folder.string() + "\"").size(), 1u);
}

// Each entry of `folder`: a link's target or a file's content.
std::map<std::string, std::string> Entries(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The link check comes first because reading an entry follows links; a link would then look
    // the same as a file with its target's content.
    entries[entry.path().filename().string()] =
        entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                           : Orvane::Test::ReadFile(entry.path());
  }
  return entries;
}

// A root run with the caller's environment: the caller exchanges the preference folder with a
// folder of theirs, over and over, while runners write and remove their plists under the owner
// lock and the ended installers' files are swept. Their folder holds root's files named as an
// ended installer's, and a link to a root-only file under such a name.
TEST_F(InstallerExecutorTest, AfterTheCheckNothingOutsideThePreferenceFolderChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the swapped folder to another user";
  const auto folder = InstallEnvFolder();
  const auto victim = environment_.root() / "victim";
  std::ofstream(victim) << "root only";
  const auto theirs = environment_.root() / "their-preferences";
  std::filesystem::create_directories(theirs);
  const std::string ended = "com.orvane.install_env." + std::to_string(EndedProcess());
  std::ofstream(theirs / (ended + ".1.x.plist")) << "root's";
  std::ofstream(theirs / (ended + ".lock")) << "";
  std::filesystem::create_symlink(victim, theirs / (ended + ".2.x.plist"));
  // lchown gives away the link and leaves its target with root, while the chown below gives the
  // folder itself to the other user.
  ASSERT_EQ(::lchown((theirs / (ended + ".2.x.plist")).c_str(), kOtherUser, -1), 0);
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, -1), 0);
  const auto theirsBefore = Entries(theirs);
  Runner("exit 0\n");  // the folder is checked and held

  Orvane::Test::ExchangeLoop loop(folder, theirs);
  std::vector<std::string> plists;
  for (int round = 0; round < 30; ++round) {
    auto runner = Runner("exit 0\n");
    // The name is noted while the runner lives, to show later that a plist was really made during
    // the exchanges.
    plists.push_back(runner->installEnvPlist().filename().string());
    // Destroyed by hand so that the removal of its plist and the sweep after it are two separate
    // steps, each open to an exchange at any moment.
    runner.reset();
    RemoveEndedInstallEnvironments();
  }
  // With no exchange at all the rounds would have proved nothing. The comparisons below look both
  // folders up by name, so the loop has to be over by then.
  EXPECT_GT(loop.stop(), 0);

  EXPECT_EQ(Entries(theirs), theirsBefore);
  EXPECT_EQ(Orvane::Test::ReadFile(victim), "root only");
  EXPECT_FALSE(plists.front().empty());
  const std::string lock = "com.orvane.install_env." + std::to_string(::getpid()) + ".lock";
  // The plists of all thirty rounds are gone from the real folder. The lock alone remains, as this
  // process is still running and owns it.
  EXPECT_EQ(Entries(folder), (std::map<std::string, std::string>{{lock, ""}}));
}

// Every program that links the runner, this test included, leaves the user's plist folder alone
// until it asks for a sweep: loading and ending one removes nothing.
TEST_F(InstallerExecutorTest, LoadingAProgramSweepsNothing) {
  // The unheld lock beside the plist makes both files ready for a sweep, so they survive only if
  // none takes place.
  const pid_t ended = EndedProcess();
  const std::vector<std::filesystem::path> left = {InstallEnvFile(ended, ".1.x.plist"),
                                                   InstallEnvFile(ended, ".lock")};
  for (const auto& path : left) std::ofstream(path) << "left by an installer that ended";

  const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  // Listing the tests loads the program and ends it normally without running a test. The single
  // quotes keep a path with spaces in one piece for the shell that std::system starts.
  ASSERT_EQ(std::system(("'" + self + "' --gtest_list_tests > /dev/null").c_str()), 0);
  for (const auto& path : left) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// A program that ends with a runner it never destroyed removes that runner's install environment
// plist and its own owner lock as it exits; another installer's files stay.
TEST_F(InstallerExecutorTest, AProgramEndingWithRunnersLeftRemovesTheirFilesAtExit) {
  // Carries this process's id, which differs from that of the program started below, so the
  // program's exit has no claim on it.
  const auto other = InstallEnvFile(::getpid(), ".7.other.plist");
  std::ofstream(other) << "another installer's";

  FILE* program = ::popen(INSTALL_ENV_PROCESS, "r");
  ASSERT_NE(program, nullptr);
  std::array<char, 256> line{};
  const bool named = std::fgets(line.data(), line.size(), program) != nullptr;
  // pclose waits for the program to end, so its exit handlers have run before the folder is
  // listed. It comes ahead of the assertions so that a failed one doesn't leave the pipe open.
  const int status = ::pclose(program);
  ASSERT_TRUE(named) << "the program made no plist";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::string(line.data()).starts_with("com.orvane.install_env.")) << line.data();

  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(InstallEnvFolder())) {
    left.insert(entry.path().filename().string());
  }
  // The whole folder is compared, so a lock file left behind fails the test just as a plist would.
  EXPECT_EQ(left, std::set<std::string>{other.filename().string()});
}

TEST_F(InstallerExecutorTest, NameThatIsNoIdentifierCreatesNoRunner) {
  scripts_.write(InstallerExecutor::kLauncherScript, "exit 0\n");
  // Goes through the factory instead of the fixture's Runner. As part of a path, "../x" would lead
  // out of the folder it is meant for, and the exception comes before the caller gets any runner.
  EXPECT_THROW(CreateInstallerExecutor(observer_, "../x", environment_.tmp() / "image.dmg"),
               std::invalid_argument);
}

// `actions` and `disableAutostart` are the two inputs, and `expected` is the list in the order the
// launcher would receive it.
struct PairsCase {
  const char* name;
  InstallerExecutor::Pairs actions;
  std::string disableAutostart;
  InstallerExecutor::Pairs expected;
};

void PrintTo(const PairsCase& c, std::ostream* os) { *os << c.name; }

class InstallEnvironmentPairsTest : public ::testing::TestWithParam<PairsCase> {};

TEST_P(InstallEnvironmentPairsTest, ActionsThenAutostartPieces) {
  EXPECT_EQ(
      InstallerExecutor::InstallEnvironmentPairs(GetParam().actions, GetParam().disableAutostart),
      GetParam().expected);
}

// The four action names with no values. Each is left out of the result, so the cases that use this
// show the autostart part alone.
const InstallerExecutor::Pairs kEmptyActions = {{"BUNDLE_NAME", ""},
                                                {"BUNDLE_VERSION", ""},
                                                {"INSTALLED_WITH_IPC_IDS", ""},
                                                {"PLATFORM_TYPE", ""}};

// "a,,b," splits into a, an empty piece, b and another empty piece, and gives two pairs. In the
// last case " c", "d e" and "../x" fail for a space or a slash, while a dot is allowed.
// BUNDLE_NAME and INSTALL_FOLDER are plain names but are left out too, as the runner uses them for
// its own pairs.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallEnvironmentPairsTest,
    ::testing::Values(
        PairsCase{"AllEmpty", kEmptyActions, "", {}},
        PairsCase{"ActionsInOrderWithoutEmptyOnes",
                  {{"BUNDLE_NAME", "Bundle"},
                   {"BUNDLE_VERSION", ""},
                   {"INSTALLED_WITH_IPC_IDS", "1,2"},
                   {"PLATFORM_TYPE", "x64"}},
                  "",
                  {{"BUNDLE_NAME", "Bundle"},
                   {"INSTALLED_WITH_IPC_IDS", "1,2"},
                   {"PLATFORM_TYPE", "x64"}}},
        PairsCase{"EmptyPiecesSkipped", kEmptyActions, "a,,b,", {{"a", "true"}, {"b", "true"}}},
        PairsCase{"PiecesThatAreNoPlainNamesLeftOut",
                  kEmptyActions,
                  " c,d e,../x,ok.app,BUNDLE_NAME,INSTALL_FOLDER",
                  {{"ok.app", "true"}}}),
    [](const auto& info) { return info.param.name; });

// `chunks` are handed over one by one, as reads from a pipe might deliver them, and `pieces` is
// what the splitter should pass to its callback.
struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> pieces;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class OutputPiecesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(OutputPiecesTest, SplitsAcrossChunks) {
  std::vector<std::string> pieces;
  OutputPieces splitter([&](const std::string& piece) { pieces.push_back(piece); });
  for (const auto& chunk : GetParam().chunks) splitter.Add(chunk);
  // Hands over the text that no carriage return has ended, such as the "z" of the fourth case;
  // without this call it would stay in the splitter.
  splitter.Finish();
  EXPECT_EQ(pieces, GetParam().pieces);
}

// Exactly as long as a piece may get, so a single further byte has to start another one.
const std::string kFull(OutputPieces::kMaxPieceSize, 'x');

// A full piece is followed by a carriage return in the next chunk, and that return ends the full
// piece instead of adding an empty one: the result is kFull and "z". In "\r\r", by contrast, each
// return ends an empty piece of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputPiecesTest,
    ::testing::Values(SplitCase{"CarriageReturnInTheNextChunk", {"a", "\rb\r"}, {"a", "b"}},
                      SplitCase{"NothingAfterTheLastCarriageReturn", {"a\r"}, {"a"}},
                      SplitCase{"TwoCarriageReturns", {"\r\r"}, {"", ""}},
                      SplitCase{"FullPieceThenCarriageReturn", {kFull, "\rz"}, {kFull, "z"}},
                      SplitCase{"OneByteOverTheLimit", {kFull + "y"}, {kFull, "y"}}),
    [](const auto& info) { return info.param.name; });

TEST(AppLocationsTest, ApplicationsFolderIsOptUnlessTheVariableNamesOne) {
  TempEnvironment environment;
  // Clears a value that the environment of the test run may bring along. An unset variable and an
  // empty one both lead to /opt.
  environment.set(Core::AppLocations::kInstallFolderVariable, std::nullopt);
  EXPECT_EQ(Core::AppLocations::ApplicationsFolder(), "/opt");
  environment.set(Core::AppLocations::kInstallFolderVariable, "");
  EXPECT_EQ(Core::AppLocations::ApplicationsFolder(), "/opt");
  environment.set(Core::AppLocations::kInstallFolderVariable, environment.root().string());
  EXPECT_EQ(Core::AppLocations::ApplicationsFolder(), environment.root());
}

}  // namespace
}  // namespace Orvane
