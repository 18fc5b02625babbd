#include "tests/dialogue/program_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dialogue/driver.h"
#include "runtime/error_stop.h"
#include "tests/fake_host/fake_host.h"

using namespace mnk::dialogue;
using namespace mnk::fake_host;
using namespace mnk::runtime;

namespace {
// The child hands its run over as length-prefixed fields.
void WriteField(int fd, const std::string& bytes) {
  std::string field = std::to_string(bytes.size()) + ":" + bytes;
  for (size_t done = 0; done < field.size();) {
    ssize_t n = write(fd, field.data() + done, field.size() - done);
    if (n <= 0) std::_Exit(2);
    done += size_t(n);
  }
}

std::string ReadField(std::istream& in) {
  size_t length = 0;
  char colon = 0;
  in >> length >> colon;
  std::string bytes(length, '\0');
  in.read(bytes.data(), std::streamsize(length));
  return bytes;
}

[[noreturn]] void RunAndHandOver(const RunOptions& options, const std::string& keys, int fd) {
  ResetFakeHost();
  SetEndHooks(DefaultEndHooks());  // a test's own may have been set before the fork
  if (options.batch) UseHost(FakeBatchHost);
  fakeHost.keys = keys;
  int status = -1;
  try {
    RunProgram(options);
  } catch (const FakeHostExit& end) {
    status = end.status;
  }
  WriteField(fd, std::to_string(status));
  WriteField(fd, fakeHost.shown);
  WriteField(fd, fakeHost.standardOutput);
  WriteField(fd, fakeHost.standardError);
  std::_Exit(0);
}
}  // namespace

ProgramRun RunInChild(const RunOptions& options, const std::string& keys) {
  int fds[2];
  if (pipe(fds) != 0) ADD_FAILURE() << "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    RunAndHandOver(options, keys, fds[1]);
  }
  close(fds[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
  close(fds[0]);
  int wait = 0;
  EXPECT_EQ(waitpid(child, &wait, 0), child);
  EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << "the run's process ended abnormally";
  std::istringstream in(bytes);
  ProgramRun run;
  std::string status = ReadField(in);
  run.status = status.empty() ? -1 : std::stoi(status);
  run.shown = ReadField(in);
  run.standardOutput = ReadField(in);
  run.standardError = ReadField(in);
  return run;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = std::filesystem::temp_directory_path() / "mnk-dialogue-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch directory";
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() { std::filesystem::remove_all(path_); }

std::string ScratchDirectory::Path(const std::string& name) const { return path_ + "/" + name; }

std::string ScratchDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::string path = Path(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
