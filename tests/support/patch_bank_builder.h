// Builds patch banks from patches stated as data: parameter bytes by number, polyphony and
// modulation entries in, the bank's offset map and patch bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "synth/parameter_layout.h"
#include "synth/patch.h"
#include "tests/support/parameter_numbers.h"

namespace qlt::test {

struct TestPatch {
  std::array<uint8_t, PatchLayout::kParameterCount> parameters{};  // byte n = parameter number n
  uint8_t polyphony = 8;
  std::vector<std::array<uint8_t, 3>> modulation;  // source, amount, destination

  TestPatch& set(int number, uint8_t value) {
    parameters[number] = value;
    return *this;
  }
  TestPatch& modulate(uint8_t source, uint8_t amount, uint8_t destination) {
    modulation.push_back({source, amount, destination});
    return *this;
  }
  TestPatch& modulate(ModSource source, uint8_t amount, int destination) {
    return modulate(static_cast<uint8_t>(source), amount, static_cast<uint8_t>(destination));
  }
};

// A centred sine at full level whose envelope holds it at full depth while the key is down and
// then releases it at `release`, at channel volume `volume`; the chorus passes it unchanged.
TestPatch sinePatch(uint8_t volume, uint8_t release);

// A bank whose program n is patches[n]: the map of one offset per patch, then the patches in
// order.
std::vector<uint8_t> buildPatchBank(const std::vector<TestPatch>& patches);

}  // namespace qlt::test
