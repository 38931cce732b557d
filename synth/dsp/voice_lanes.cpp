/*
 * Runs the signal chains of several voices for one block, in the stage order of renderChain, but
 * stage by stage across all voices so that filters and DC filters of many voices can be processed
 * side by side in lanes. Lane-mode filters are grouped by mode, while DC filters are grouped
 * simply in voice order. Each voice's `mixable` entry receives finishChain's result at the end.
 */
#include "synth/dsp/voice_lanes.h"

#include "synth/dsp/dc_filter_lanes.h"
#include "synth/dsp/filter_lanes.h"
#include "synth/dsp/lanes.h"

namespace qlt {

namespace {

// One filter stage of every voice whose `select` names a filter: those in a lane mode grouped
// by mode, up to kMaxVectors vectors of `width` at a time; a group of one and the other modes
// through render.
template <typename Select>
void filterStage(SynthVoice* const voices[], int count, Select select, float* const inputs[],
                 float* const outputs[], int width, uint32_t frames, float* block) {
  Filter* filters[kMaxLanes];
  const float* in[kMaxLanes];
  float* out[kMaxLanes];
  int lanes = 0;
  // Renders the collected group and empties it; a group of one goes through the single-filter
  // render.
  const auto flush = [&] {
    if (lanes == 1) {
      render(*filters[0], in[0], out[0], frames);
    } else if (lanes > 1) {
      renderLanes(filters, in, out, lanes, width, frames, block);
    }
    lanes = 0;
  };
  // Filters outside the lane modes render one at a time, before the grouped ones.
  for (int i = 0; i < count; ++i) {
    Filter* filter = select(*voices[i]);
    if (filter != nullptr && !runsInLanes(*filter)) render(*filter, inputs[i], outputs[i], frames);
  }
  // Each mode is gathered across all voices. For example, with a group size of 8 and 10 voices in
  // one mode, the group flushes at 8 and then at 2 when the mode ends.
  for (int32_t mode = static_cast<int32_t>(FilterMode::LowPass);
       mode <= static_cast<int32_t>(FilterMode::LadderHighPass); ++mode) {
    for (int i = 0; i < count; ++i) {
      Filter* filter = select(*voices[i]);
      if (filter == nullptr || !runsInLanes(*filter) || filter->mode != mode) continue;
      filters[lanes] = filter;
      in[lanes] = inputs[i];
      out[lanes] = outputs[i];
      if (++lanes == kMaxVectors * width) flush();
    }
    flush();
  }
}

}  // namespace

void renderChains(SynthVoice* const voices[], float* const mono[], float* const second[],
                  bool mixable[], int count, uint32_t frames, const float* auxBusA,
                  const float* auxBusB, const SynthRates& rates, int width, float* block) {
  // At scalar width each voice simply runs its whole chain.
  if (width == kScalarLanes) {
    for (int i = 0; i < count; ++i) {
      mixable[i] = renderChain(*voices[i], mono[i], second[i], frames, auxBusA, auxBusB, rates);
    }
    return;
  }
  for (int i = 0; i < count; ++i) renderOscillators(*voices[i], mono[i], frames, auxBusA, auxBusB);
  // The stages in renderChain's order for each voice; between voices the order is free, since
  // no voice's stage reads another's.
  filterStage(
      voices, count, [](SynthVoice& v) { return isParallel(v) ? &v.filter2 : nullptr; }, mono,
      second, width, frames, block);
  filterStage(
      voices, count, [](SynthVoice& v) { return &v.filter1; }, mono, mono, width, frames, block);
  for (int i = 0; i < count; ++i) {
    if (isParallel(*voices[i])) combineParallel(*voices[i], mono[i], second[i], frames);
  }
  filterStage(
      voices, count, [](SynthVoice& v) { return isSerial(v) ? &v.filter2 : nullptr; }, mono, mono,
      width, frames, block);
  for (int i = 0; i < count; ++i) renderMono(voices[i]->distortion, mono[i], mono[i], frames);

  // All DC filters share one kind, so they are grouped in voice order: 10 voices with groups of 8
  // give 8, then 2.
  DcFilter* filters[kMaxLanes];
  const int group = kMaxVectors * width;
  for (int first = 0; first < count; first += group) {
    const int lanes = count - first < group ? count - first : group;
    if (lanes == 1) {
      renderMono(voices[first]->dcFilter, mono[first], mono[first], frames, rates);
      continue;
    }
    for (int l = 0; l < lanes; ++l) filters[l] = &voices[first + l]->dcFilter;
    renderMonoLanes(filters, mono + first, lanes, width, frames, rates, block);
  }
  // This runs last so every stage has finished; a non-finite voice is cleared and marked
  // unmixable.
  for (int i = 0; i < count; ++i) mixable[i] = finishChain(*voices[i], mono[i], frames);
}

}  // namespace qlt
