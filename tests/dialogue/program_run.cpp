#include "tests/dialogue/program_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dialogue/driver.h"
#include "dialogue/table_export.h"
#include "runtime/error_stop.h"
#include "runtime/text/export_file.h"
#include "tests/fake_host/fake_host.h"

using namespace mnk::dialogue;
using namespace mnk::fake_host;
using namespace mnk::runtime;
using namespace mnk::text;

ProgramRun RunScripted(const RunOptions& options, const std::string& keys) {
  ResetFakeHost();
  SetEndHooks(DefaultEndHooks());  // a test's own may have been set before
  if (options.batch) UseHost(FakeBatchHost);
  fakeHost.keys = keys;
  ProgramRun run;
  try {
    RunProgram(options);
  } catch (const FakeHostExit& end) {
    run.status = end.status;
  }
  // An end that leaves the table file to the process's exit (the input
  // ended at a question): that exit names the status, as here.
  std::string cause = "exit status " + std::to_string(run.status & 0xFF);
  if (ExportFileOpen(TableFile()))
    FinishExportFile(TableFile(), run.status == 0 ? nullptr : cause.c_str());
  run.shown = fakeHost.shown;
  run.standardOutput = fakeHost.standardOutput;
  run.standardError = fakeHost.standardError;
  return run;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mnk-dialogue-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch directory";
  path_ = pattern;
}

// A file the run left open cannot go on Windows until the process ends:
// the scratch directory is then left in the temporary directory.
ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {
// The program's names are UTF-8 on every system (on Windows the narrow
// name would be the ANSI code page's).
std::filesystem::path Native(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}
}  // namespace

std::string ScratchDirectory::Path(const std::string& name) const { return path_ + "/" + name; }

std::string ScratchDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::string path = Path(name);
  std::ofstream(Native(path), std::ios::binary) << bytes;
  return path;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  if (!in) return "(none)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
