// The names of the synthesizer's parameters as the tools show and read them: the 88 patch
// parameters (voice 0 … 58, channel 59 … 87), the 22 global parameters and the modulation
// sources.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qlt::tool {

extern const std::array<std::string_view, 88> kPatchParameterNames;
extern const std::array<std::string_view, 22> kGlobalParameterNames;
// Sources 0 … 12; every source byte from 12 on reads the note.
extern const std::array<std::string_view, 13> kModulationSourceNames;

// The index of `name` in `names`, if it is there.
template <size_t N>
std::optional<int> indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace qlt::tool
