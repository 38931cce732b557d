/*
 * Prints every sequencer step of a module's song, one per line or as one JSON array. runEvents
 * installs a message tap that gathers the step's message bytes into EventPrinter, then walks the
 * song. At the end of each step, walkSong's observer calls stepDone, which prints the step number,
 * tick, frame and bytes in hex, then clears the bytes for the next step. The tap must be set
 * before the walk, and cleared after it because the printer lives only for the call.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/info_output.h"
#include "tools/module_file.h"

namespace qlt::tool {

namespace {

struct EventPrinter {
  PrintedOutput* out = nullptr;
  bool json = false;
  uint64_t step = 0;
  std::vector<uint8_t> bytes;  // the current step's messages, without the closing 0xFD
  std::string line;

  // A large chord reaches the synthesizer in several parts; their bytes join into one block.
  static void deliver(void* context, const uint8_t* data, uint32_t length) {
    auto& self = *static_cast<EventPrinter*>(context);
    // Each part's last byte is left out, and print writes a single FD after the joined bytes.
    self.bytes.insert(self.bytes.end(), data, data + length - 1);
  }

  static void stepDone(void* context, int32_t tick, uint64_t frame) {
    auto& self = *static_cast<EventPrinter*>(context);
    self.print(tick, frame);
  }

  void print(int32_t tick, uint64_t frame) {
    static const char kHex[] = "0123456789ABCDEF";
    // Once standard output has failed nothing more arrives; finish reports it.
    if (out->failed()) {
      bytes.clear();
      ++step;
      return;
    }
    line.clear();
    if (json) {
      // The first step opens the array and each later one begins with a comma, so runEvents has to
      // close the array after the walk.
      line += step == 0 ? "[\n  " : ",\n  ";
      line += "{\"step\": " + std::to_string(step) + ", \"tick\": " + std::to_string(tick) +
              ", \"frame\": " + std::to_string(frame) + ", \"bytes\": \"";
    } else {
      line += std::to_string(step) + ' ' + std::to_string(tick) + ' ' + std::to_string(frame) + ' ';
    }
    for (uint8_t b : bytes) {
      // Each byte becomes two uppercase hex digits and a space, e.g. 0x9C gives "9C ", so the list
      // always ends with "FD".
      line += kHex[b >> 4];
      line += kHex[b & 15];
      line += ' ';
    }
    line += "FD";
    line += json ? "\"}" : "\n";
    out->print(line);
    bytes.clear();
    ++step;
  }
};

}  // namespace

int runEvents(const std::string& path, bool json) {
  const auto player = openModule(path);
  if (!player) return 1;
  PrintedOutput out;
  EventPrinter printer;
  printer.out = &out;
  printer.json = json;
  player->sequencer.tap = MessageTap{&EventPrinter::deliver, &printer};
  walkSong(*player, StepObserver{&EventPrinter::stepDone, &printer});
  player->sequencer.tap = MessageTap{};
  // With no steps the output is an empty array; otherwise this closes the array that the first
  // step opened.
  if (json) out.print(printer.step == 0 ? "[]\n" : "\n]\n");
  // finish reports a failed write to standard output, which makes the status 1.
  return out.finish() ? 0 : 1;
}

}  // namespace qlt::tool
