// Writes a small module: a few bars of a melody over a bass line, with a tempo change, program
// changes, controllers and a speech text on channel 16.
#include <cstdio>

#include "synth/constants.h"
#include "tests/support/module_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-example-module OUT.qlt\n");
    return 2;
  }
  qlt::test::ModuleBuilder m;
  m.timeDivision = 96;
  m.tempoAt(0, 500000).tempoAt(96 * 8, 400000);
  const uint8_t melody[] = {60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72, 67, 64, 60, 55};
  m.program(0, 0, 1).controller(0, 7, 0, 100);
  for (int i = 0; i < 16; ++i) {
    m.note(0, 48 * i, melody[i], 100).note(0, 48 * i + 40, melody[i], 0);
  }
  m.program(1, 0, 2);
  for (int bar = 0; bar < 4; ++bar) {
    const uint8_t root = bar % 2 ? 41 : 36;
    m.note(1, 192 * bar, root, 90).note(1, 192 * bar + 180, root, 0);
  }
  m.note(qlt::kSpeechChannel, 0, 60, 80).note(qlt::kSpeechChannel, 192 * 4, 60, 0);
  m.texts = {"hel3lou wer2ld"};
  m.lastTick = 192 * 4;
  const std::vector<uint8_t> bytes = m.build();
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
