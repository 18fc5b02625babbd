// The output block over a pipe: what goes out is what was committed, once,
// in order; a record still being made never does; a drain skips a block
// the main flow is writing and keeps to its deadline on a full pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "runtime/base/run_hooks.h"
#include "runtime/text/output_block.h"

using namespace mnk::base;
using namespace mnk::text;

namespace {
class OutputBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    BlockStart(block, storage, sizeof storage, ends[1]);
  }
  void TearDown() override {
    close(ends[0]);
    close(ends[1]);
  }
  void Place(const std::string& text) { std::memcpy(BlockSpace(block), text.data(), text.size()); }
  void Commit(const std::string& text) {
    Place(text);
    BlockCommit(block, text.size());
  }
  std::string Read() {
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    return out;
  }
  static timespec Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
  }

  int ends[2];
  char storage[256];
  OutputBlock block;
};

TEST_F(OutputBlockTest, AWriteTakesTheCommittedRecordsAndStartsAgain) {
  Commit("one\n");
  Commit("two\n");
  Place("half");  // not committed: not shown
  EXPECT_EQ(BlockWriteOnce(block), 8);
  EXPECT_EQ(Read(), "one\ntwo\n");
  EXPECT_EQ(BlockHeld(block), 0u);  // everything out: the block starts again
  EXPECT_EQ(BlockRoom(block), sizeof storage);
}

TEST_F(OutputBlockTest, ADrainWritesWhatIsCommittedOnceAndSkipsABusyBlock) {
  Commit("row 1\n");
  block.busy = true;  // the main flow is inside a write
  BlockDrain(block, Now());
  EXPECT_EQ(Read(), "");
  block.busy = false;
  Place("row 2, not yet whole");
  BlockDrain(block, Now());
  BlockDrain(block, Now());  // a second end has nothing left to say
  EXPECT_EQ(Read(), "row 1\n");
  EXPECT_FALSE(block.busy);
}

TEST_F(OutputBlockTest, ADrainGivesUpOnAFullPipeAtItsDeadline) {
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  std::string row(200, 'x');
  row += '\n';
  for (int i = 0; i < 30; i++) {  // more than the pipe holds
    Commit(row);
    while (BlockPending(block) > 0 && BlockWriteOnce(block) > 0) {
    }
    if (BlockPending(block) > 0) break;
  }
  ASSERT_GT(BlockPending(block), 0u);
  timespec start = Now();
  start.tv_sec -= 1;  // the final wait is over already
  BlockDrain(block, start);
  EXPECT_GT(BlockPending(block), 0u);  // left, not waited for
}

TEST_F(OutputBlockTest, AnEndNotedDuringAWriteComesOnceItIsCounted) {
  static int calls;
  calls = 0;
  RunHooks saved = runHooks;
  runHooks.endIfNoted = [] { calls++; };
  Commit("x\n");
  BlockWriteOnce(block);
  runHooks = saved;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Read(), "x\n");
}
}  // namespace
