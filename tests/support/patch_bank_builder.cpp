#include "tests/support/patch_bank_builder.h"

#include "tests/support/module_builder.h"

namespace qlt::test {

std::vector<uint8_t> buildPatchBank(const std::vector<TestPatch>& patches) {
  std::vector<uint8_t> body;
  std::vector<uint8_t> bank;
  const size_t mapSize = 4 * patches.size();
  for (const TestPatch& patch : patches) {
    putInt32(bank, static_cast<int32_t>(mapSize + body.size()));
    body.insert(body.end(), patch.parameters.begin(), patch.parameters.end());
    body.push_back(patch.polyphony);
    body.push_back(static_cast<uint8_t>(patch.modulation.size()));
    for (const auto& entry : patch.modulation) body.insert(body.end(), entry.begin(), entry.end());
  }
  bank.insert(bank.end(), body.begin(), body.end());
  return bank;
}

}  // namespace qlt::test
