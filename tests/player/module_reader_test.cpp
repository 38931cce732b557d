// Reading a module only as far as its fields reach: the extent of modules built as data, the
// fields that end a module early, and files and pipes with more after the module.
#include "player/module_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "player/module_player.h"
#include "synth/constants.h"
#include "tests/support/module_builder.h"

namespace qlt {
namespace {

using test::ModuleBuilder;
using test::putInt32;

// Modules of every layout the format has: streams on several channels, a tempo track, a bank,
// texts, no speech block, a speech size that holds no texts, a block shorter than its count.
std::vector<std::vector<uint8_t>> sampleModules() {
  std::vector<std::vector<uint8_t>> out;
  ModuleBuilder b;
  b.tempoAt(0, 500000).tempoAt(96, 400000);
  b.note(0, 0, 60, 100).note(0, 96, 60, 0).controller(0, 3, 10, 7).pitchBend(0, 5, 1, 2);
  b.note(7, 30, 50, 90).program(7, 0, 2);
  b.patchBank = std::vector<uint8_t>(300, 9);
  b.texts = {"hel3lou", "wer2ld", ""};
  b.lastTick = 96;
  out.push_back(b.build());
  b.texts.clear();
  out.push_back(b.build());
  b.speechSize = 9000;
  out.push_back(b.build());
  b.speechSize = 2;  // the text count runs past the block
  b.texts = {"a"};
  out.push_back(b.build());
  return out;
}

TEST(ModuleReader, AModuleReachesItsLastByteAndNoFurther) {
  for (const std::vector<uint8_t>& module : sampleModules()) {
    ModuleDescription d{};
    std::string error;
    ASSERT_TRUE(parse(module.data(), module.size(), d, error)) << error;
    std::vector<uint8_t> longer = module;
    longer.insert(longer.end(), {0, 1, 2, 3, 4, 5, 6, 7});
    const ModuleExtent whole = moduleExtent(longer.data(), longer.size());
    EXPECT_TRUE(whole.known);
    EXPECT_EQ(whole.bytes, module.size());
    // Every shorter prefix asks for more, and never for more than the module.
    for (size_t n = 0; n < module.size(); ++n) {
      const ModuleExtent part = moduleExtent(module.data(), n);
      ASSERT_FALSE(part.known) << n;
      ASSERT_GT(part.bytes, n);
      ASSERT_LE(part.bytes, module.size()) << n;
    }
  }
}

// Speech texts may lie anywhere after the block's start: the module reaches to the end of the
// farthest one.
TEST(ModuleReader, ATextOutsideTheSpeechBlockBelongsToTheModule) {
  ModuleBuilder b;
  b.note(0, 0, 60, 100);
  b.texts = {"ah"};
  std::vector<uint8_t> bytes = b.build();
  ModuleDescription d{};
  std::string error;
  ASSERT_TRUE(parse(bytes.data(), bytes.size(), d, error)) << error;
  const size_t blockStart = bytes.size() - 11;  // count, one offset, "ah", zero
  const size_t offsetAt = blockStart + 4;
  const int32_t farther = 11 + 5;  // 5 bytes after the block
  for (int i = 0; i < 4; ++i) bytes[offsetAt + i] = static_cast<uint8_t>(farther >> (8 * i));
  const size_t moduleEnd = bytes.size();
  bytes.insert(bytes.end(), {'x', 'x', 'x', 'x', 'x', 'o', 'h', 0, 'y', 'y'});
  ASSERT_TRUE(parse(bytes.data(), bytes.size(), d, error)) << error;
  EXPECT_STREQ(reinterpret_cast<const char*>(d.speechTexts[0]), "oh");
  const ModuleExtent extent = moduleExtent(bytes.data(), bytes.size());
  EXPECT_TRUE(extent.known);
  EXPECT_EQ(extent.bytes, moduleEnd + 8);
  // Until its zero arrives, the text asks for more.
  EXPECT_FALSE(moduleExtent(bytes.data(), moduleEnd + 7).known);
}

TEST(ModuleReader, AFieldThePlayerRefusesEndsTheModule) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t end;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> zero(64, 0);  // a time division of 0
    cases.push_back({"time division 0", zero, 4});
  }
  {
    std::vector<uint8_t> bytes;
    putInt32(bytes, 268435456);  // × 10000 is 0 in 32 bits
    bytes.resize(64, 0);
    cases.push_back({"ticks of no length", bytes, 4});
  }
  {
    std::vector<uint8_t> bytes;
    putInt32(bytes, 96);
    putInt32(bytes, 0);
    putInt32(bytes, -3);  // tempo events
    bytes.resize(64, 0);
    cases.push_back({"a negative count", bytes, 12});
  }
  {
    std::vector<uint8_t> bytes;
    putInt32(bytes, 96);
    putInt32(bytes, 0);
    putInt32(bytes, 0);
    for (int ch = 0; ch < kChannelCount; ++ch) putInt32(bytes, 0);
    putInt32(bytes, 16385);  // globals
    bytes.resize(200, 0);
    cases.push_back({"a block too large", bytes, 80});
  }
  for (const Case& c : cases) {
    const ModuleExtent extent = moduleExtent(c.bytes.data(), c.bytes.size());
    EXPECT_TRUE(extent.known) << c.what;
    EXPECT_EQ(extent.bytes, c.end) << c.what;
  }
}

// A FIFO in a folder of its own, with a writer that offers a module and then far more bytes
// than a pipe holds, and counts what it got rid of before the reader closed its end.
class PipeWriter {
 public:
  explicit PipeWriter(const std::vector<uint8_t>& module, size_t after) {
    char pattern[] = "/tmp/qlt-reader-XXXXXX";
    folder_ = mkdtemp(pattern);
    path_ = folder_ + "/pipe";
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    data_ = module;
    data_.resize(module.size() + after, 0x5A);
    thread_ = std::thread([this] {
      // A write to a pipe nobody reads fails with EPIPE rather than ending the test.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      const int fd = ::open(path_.c_str(), O_WRONLY);
      while (fd >= 0 && written_ < data_.size()) {
        const ssize_t n =
            ::write(fd, data_.data() + written_, std::min<size_t>(65536, data_.size() - written_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written_ += static_cast<size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~PipeWriter() {
    if (thread_.joinable()) thread_.join();
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  const std::string& path() const { return path_; }
  size_t finish() {
    thread_.join();
    return written_;
  }
  size_t total() const { return data_.size(); }

 private:
  std::string folder_, path_;
  std::vector<uint8_t> data_;
  size_t written_ = 0;
  std::thread thread_;
};

TEST(ModuleReader, APipeIsReadToTheModulesEndAndNoFurther) {
  const std::vector<uint8_t> module = sampleModules()[0];
  PipeWriter writer(module, 8 << 20);
  std::FILE* file = std::fopen(writer.path().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::vector<uint8_t> bytes;
  std::string reason;
  EXPECT_EQ(readModule(file, std::nullopt, 0, bytes, reason), ModuleRead::Ok) << reason;
  EXPECT_EQ(bytes, module);
  // What follows is still in the pipe.
  std::vector<uint8_t> next(16);
  ASSERT_EQ(std::fread(next.data(), 1, next.size(), file), next.size());
  EXPECT_EQ(next, std::vector<uint8_t>(16, 0x5A));
  std::fclose(file);
  EXPECT_LT(writer.finish(), writer.total());
}

TEST(ModuleReader, BytesAfterTheModuleAreReadUpToALimit) {
  const std::vector<uint8_t> module = sampleModules()[1];
  for (const size_t after : {size_t{0}, size_t{1000}, size_t{1001}}) {
    PipeWriter writer(module, after);
    std::FILE* file = std::fopen(writer.path().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes;
    std::string reason;
    const ModuleRead read = readModule(file, std::nullopt, 1000, bytes, reason);
    std::fclose(file);
    writer.finish();
    if (after <= 1000) {
      EXPECT_EQ(read, ModuleRead::Ok) << after;
      EXPECT_EQ(bytes.size(), module.size() + after);
    } else {
      EXPECT_EQ(read, ModuleRead::MoreFollows) << after;
    }
  }
}

// A stream whose fields claim more than any module may take is not read on.
TEST(ModuleReader, AStreamThatClaimsMoreThanAModuleStops) {
  std::vector<uint8_t> module;
  putInt32(module, 96);
  putInt32(module, 0);
  putInt32(module, 500000000);  // tempo events of 10 bytes: 5 GB
  PipeWriter writer(module, 8 << 20);
  std::FILE* file = std::fopen(writer.path().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes;
  std::string reason;
  EXPECT_EQ(readModule(file, std::nullopt, 0, bytes, reason), ModuleRead::TooLarge);
  EXPECT_EQ(reason, "its fields reach past byte 4294967295, the most a module may take");
  std::fclose(file);
  EXPECT_LT(writer.finish(), writer.total());
}

// The player's own file opening: a module followed by other bytes opens with just the module,
// from a file or from a pipe.
TEST(ModuleReader, ThePlayerOpensJustTheModule) {
  const std::vector<uint8_t> module = sampleModules()[0];
  char pattern[] = "/tmp/qlt-reader-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> file = module;
  file.resize(module.size() + 100000, 0x77);
  ASSERT_EQ(::write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  ::close(fd);
  auto player = std::make_unique<ModulePlayer>();
  openFile(*player, pattern);
  ::unlink(pattern);
  ASSERT_TRUE(player->opened.load()) << player->lastError;
  EXPECT_EQ(player->image, module);
  close(*player);

  PipeWriter writer(module, 8 << 20);
  openFile(*player, writer.path());
  ASSERT_TRUE(player->opened.load()) << player->lastError;
  EXPECT_EQ(player->image, module);
  EXPECT_LT(writer.finish(), writer.total());
  close(*player);
}

}  // namespace
}  // namespace qlt
