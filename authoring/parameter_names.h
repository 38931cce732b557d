// The names of the synthesizer's parameters as the tools show and read them: the patch
// parameters (voice, then channel), the global parameters and the modulation sources. Each
// table follows synth/parameter_layout.h, group by group.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "synth/parameter_layout.h"

namespace qlt::authoring {

// By patch parameter number: the voice's parameters, then the channel's.
extern const std::array<std::string_view, PatchLayout::kParameterCount> kPatchParameterNames;
// By global parameter number.
extern const std::array<std::string_view, GlobalParams::kCount> kGlobalParameterNames;
// The modulation sources 0 … 12; every source byte from 12 on reads the note.
inline constexpr size_t kModulationSourceCount = 13;
extern const std::array<std::string_view, kModulationSourceCount> kModulationSourceNames;

// The index of `name` in `names`, if it is there.
template <size_t N>
std::optional<int> indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace qlt::authoring
