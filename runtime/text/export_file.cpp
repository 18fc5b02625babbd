#include "runtime/text/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

namespace {
int firstError = 0;

constexpr size_t WriteAt = 64 * 1024;
char storage[WriteAt + ExportLineMax];
OutputBlock block;
size_t lineLength = 0;  // the line being made, after the committed ones
}  // namespace

int OpenExportFile(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  BlockStart(block, storage, sizeof storage, fd);
  return fd < 0 ? errno : 0;
}

bool ExportFileOpen() { return block.fd >= 0; }

void AppendToExportLine(const char* bytes, size_t count) {
  assert(lineLength + count <= ExportLineMax);
  std::memcpy(BlockSpace(block) + lineLength, bytes, count);
  lineLength += count;
}

void CommitExportLine() {
  AppendToExportLine("\n", 1);
  BlockCommit(block, lineLength);
  lineLength = 0;
  if (BlockHeld(block) >= WriteAt) FlushExportFile();
}

void FlushExportFile() {
  if (block.fd < 0) return;
  if (firstError != 0) BlockDrop(block);  // a file that refused a line gets no later one
  while (BlockPending(block) > 0) {
    ssize_t n = BlockWriteOnce(block);
    if (n <= 0 && (n == 0 || errno != EINTR))
      firstError = n == 0 ? EIO : errno;  // the rest was dropped; the end says so
  }
}

int ExportFileError() { return firstError; }

OutputBlock& ExportFileBlock() { return block; }
