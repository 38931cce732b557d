/*
 * Fills a model's globals with a fixed starting mix for imported songs. Only the two delay times
 * depend on the song, through its tempo at tick 0. Each name is resolved to an index in
 * kGlobalParameterNames, and every global not named here stays 0.
 */
#include "authoring/import_globals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "authoring/parameter_names.h"
#include "synth/constants.h"
#include "synth/parameter_layout.h"

namespace qlt::authoring {

namespace {

void setGlobal(ModuleModel& model, std::string_view name, int value) {
  const std::optional<int> index = indexOf(kGlobalParameterNames, name);
  // A name that is not in the list is skipped silently.
  if (index) model.globals[static_cast<size_t>(*index)] = static_cast<uint8_t>(value);
}

}  // namespace

void setImportGlobals(ModuleModel& model) {
  // Every global starts at 0 and the list is sized to the full count before any is set.
  model.globals.assign(GlobalParams::kCount, 0);
  // Only a tempo change at tick 0 counts; otherwise kDefaultTempo. The tempo is in microseconds
  // per quarter note, hence the division by 1e6.
  const int32_t tempo = !model.tempo.empty() && model.tempo.front().tick == 0
                            ? model.tempo.front().tempo
                            : kDefaultTempo;
  const double quarterSamples = tempo * static_cast<double>(kOutputSampleRate) / 1e6;
  const auto delaySteps = [&](double quarters) {
    // Example, for a rate of 44100 Hz and 500000 µs: 22050 samples a quarter, so half a quarter
    // gives round(44.46) = 44 steps and three quarters give 67. The clamp keeps at least 1 step
    // and at most 127 for very slow tempos.
    const double steps = std::round(quarterSamples * quarters / 248.0);  // 248 samples a step
    return static_cast<int>(std::clamp(steps, 1.0, 127.0));
  };
  setGlobal(model, "reverbDecay", 80);
  setGlobal(model, "reverbDamping", 80);
  setGlobal(model, "reverbBassCut", 30);
  setGlobal(model, "reverbLevel", 70);
  setGlobal(model, "delayMix", 74);
  setGlobal(model, "delayFeedback", 84);
  setGlobal(model, "delayTimeLeft", delaySteps(0.5));
  setGlobal(model, "delayTimeRight", delaySteps(0.75));
  setGlobal(model, "delayModRate", 40);
  setGlobal(model, "delayModDepth", 4);
  setGlobal(model, "delayModPhase", 64);
  setGlobal(model, "masterLowCut", 0);
  setGlobal(model, "masterHighCut", 127);
  setGlobal(model, "masterCompMode", 1);        // peak
  setGlobal(model, "masterCompPerSide", 1);     // each side its own level and gain
  setGlobal(model, "masterCompLookahead", 2);   // 2 ms
  setGlobal(model, "masterCompThreshold", 84);  // about 0.74 of full scale
  setGlobal(model, "masterCompRatio", 128);     // the full gain reduction: a limiter
  setGlobal(model, "masterCompAttack", 16);
  setGlobal(model, "masterCompRelease", 96);
  setGlobal(model, "masterCompOutGain", 64);  // unity
}

}  // namespace qlt::authoring
