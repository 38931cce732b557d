#include "synth/dsp/voice.h"

#include <cmath>

#include "synth/dsp/math.h"

namespace qlt {

namespace {

void initOscillators(SynthVoice& voice) {
  init(voice.osc1, 0);
  init(voice.osc2, 1);
  init(voice.osc3, 2);
}

// Everything that carries the sound from one block to the next: phases, filter, distortion and
// DC filter states.
void clearSignalUnits(SynthVoice& voice) {
  initOscillators(voice);
  init(voice.filter1);
  init(voice.filter2);
  init(voice.distortion);
  init(voice.dcFilter);
}

}  // namespace

void init(SynthVoice& voice, uint32_t lfo1Seed, uint32_t lfo2Seed) {
  initOscillators(voice);
  init(voice.env1);
  init(voice.env2);
  init(voice.filter1);
  init(voice.filter2);
  init(voice.lfo1, lfo1Seed);
  init(voice.lfo2, lfo2Seed);
  init(voice.distortion);
  init(voice.dcFilter);
}

void set(SynthVoice& voice, std::span<const float, VoiceParams::kCount> p,
         const SynthRates& rates) {
  using P = VoiceParams;
  voice.transpose = p[P::kTranspose] - 64.0f;
  const float note = static_cast<float>(voice.note) + voice.transpose;
  voice.osc1.note = voice.osc2.note = voice.osc3.note = note;
  voice.routing = roundToInt(p[P::kFilterRouting]);
  voice.noteReset = roundToInt(p[P::kNoteReset]);

  // Pan beyond 128 (a raw patch byte) would take the root of a negative number; it is held
  // at 128, fully right.
  float t = p[P::kPan] * 0.0078125f;
  if (t > 1.0f) t = 1.0f;
  voice.panLeft = std::sqrt(1.0f - t);
  voice.panRight = std::sqrt(t);

  // Balance: above the middle filter 1 fades out, below it filter 2.
  const float f = (p[P::kFilterBalance] - 64.0f) * 0.015625f;
  if (roundToInt(p[P::kFilterBalance] - 64.0f) >= 0) {
    voice.filter1Gain = 1.0f - f;
    voice.filter2Gain = 1.0f;
  } else {
    voice.filter1Gain = 1.0f;
    voice.filter2Gain = 1.0f + f;
  }

  const float* all = p.data();
  set(voice.osc1, parameterSlice<OscillatorParams::kCount>(all, P::kOsc1), rates);
  set(voice.osc2, parameterSlice<OscillatorParams::kCount>(all, P::kOsc2), rates);
  set(voice.osc3, parameterSlice<OscillatorParams::kCount>(all, P::kOsc3), rates);
  set(voice.env1, parameterSlice<EnvelopeParams::kCount>(all, P::kEnv1));
  set(voice.env2, parameterSlice<EnvelopeParams::kCount>(all, P::kEnv2));
  set(voice.filter1, parameterSlice<FilterParams::kCount>(all, P::kFilter1), rates);
  set(voice.filter2, parameterSlice<FilterParams::kCount>(all, P::kFilter2), rates);
  set(voice.lfo1, parameterSlice<LfoParams::kCount>(all, P::kLfo1));
  set(voice.lfo2, parameterSlice<LfoParams::kCount>(all, P::kLfo2));
  set(voice.distortion, parameterSlice<DistortionParams::kCount>(all, P::kDistortion), rates);
}

void advanceBlock(SynthVoice& voice, const SynthRates& rates) {
  tick(voice.env1, voice.gate);
  tick(voice.env2, voice.gate);
  tick(voice.lfo1);
  tick(voice.lfo2);
  voice.ampRampStep = (voice.env1.output * 0.0078125f - voice.ampRamp) * rates.blockLengthInv;
}

bool isFinished(const SynthVoice& voice) { return voice.env1.stage == EnvelopeStage::Off; }

void renderOscillators(SynthVoice& voice, float* mono, uint32_t frames, const float* auxBusA,
                       const float* auxBusB) {
  for (uint32_t i = 0; i < frames; ++i) mono[i] = 0.0f;
  render(voice.osc1, mono, frames, auxBusA, auxBusB);
  render(voice.osc2, mono, frames, auxBusA, auxBusB);
  render(voice.osc3, mono, frames, auxBusA, auxBusB);
}

bool readsAuxBuses(const SynthVoice& voice) {
  // The wave is the mode's low three bits.
  const auto readsAux = [](const Oscillator& osc) {
    const auto wave = static_cast<OscMode>(osc.mode & 7);
    return wave == OscMode::AuxA || wave == OscMode::AuxB;
  };
  return readsAux(voice.osc1) || readsAux(voice.osc2) || readsAux(voice.osc3);
}

// Routing: 0 one filter, 2 both in parallel, anything else both in series.
bool isParallel(const SynthVoice& voice) {
  return voice.routing == static_cast<int32_t>(FilterRouting::Parallel);
}

bool isSerial(const SynthVoice& voice) {
  return !isParallel(voice) && voice.routing != static_cast<int32_t>(FilterRouting::Single);
}

void combineParallel(const SynthVoice& voice, float* mono, const float* second, uint32_t frames) {
  const float gain1 = voice.filter1Gain, gain2 = voice.filter2Gain;
  for (uint32_t i = 0; i < frames; ++i) mono[i] = second[i] * gain2 + mono[i] * gain1;
}

bool finishChain(SynthVoice& voice, const float* mono, uint32_t frames) {
  // A block that is not finite (a runaway no unit held) clears the voice's signal units and
  // adds nothing to the channel; the envelopes run on.
  if (allFinite(mono, frames)) return true;
  clearSignalUnits(voice);
  return false;
}

bool renderChain(SynthVoice& voice, float* mono, float* second, uint32_t frames,
                 const float* auxBusA, const float* auxBusB, const SynthRates& rates) {
  renderOscillators(voice, mono, frames, auxBusA, auxBusB);
  const bool parallel = isParallel(voice);
  if (parallel) render(voice.filter2, mono, second, frames);
  render(voice.filter1, mono, mono, frames);
  if (parallel) {
    combineParallel(voice, mono, second, frames);
  } else if (isSerial(voice)) {
    render(voice.filter2, mono, mono, frames);
  }
  renderMono(voice.distortion, mono, mono, frames);
  renderMono(voice.dcFilter, mono, mono, frames, rates);
  return finishChain(voice, mono, frames);
}

void mix(SynthVoice& voice, const float* mono, float* channelBuffer, uint32_t frames) {
  // The loudness moves linearly across the block; the guard offset keeps the channel's
  // recursive units off denormals while the voice sounds (the strip's DC filter removes it).
  float amp = voice.ampRamp;
  const float step = voice.ampRampStep;
  const float left = voice.panLeft, right = voice.panRight;
  float* out = channelBuffer;
  for (uint32_t i = 0; i < frames; ++i) {
    const float s = mono[i] * amp;
    amp += step;
    out[2 * i] += s * left + denormalGuard;
    out[2 * i + 1] += s * right + denormalGuard;
  }
  voice.ampRamp = amp;
}

void render(SynthVoice& voice, const VoiceBuffers& buffers, uint32_t frames,
            const SynthRates& rates) {
  if (renderChain(voice, buffers.voiceBuffer, buffers.voiceBuffer2, frames, buffers.auxBusA,
                  buffers.auxBusB, rates)) {
    mix(voice, buffers.voiceBuffer, buffers.channelBuffer, frames);
  }
}

void noteOn(SynthVoice& voice, int32_t note, int32_t velocity, const SynthRates& rates) {
  voice.note = note;
  const float pitch = static_cast<float>(note) + voice.transpose;
  voice.osc1.note = voice.osc2.note = voice.osc3.note = pitch;
  voice.velocity = static_cast<float>(velocity);
  voice.gate = true;
  // The attack starts from the level the envelopes are at.
  voice.env1.stage = voice.env2.stage = EnvelopeStage::Attack;
  if (voice.noteReset != 0) {
    voice.osc1.phase = voice.osc2.phase = voice.osc3.phase = 0;
    // The full reset looks at the setting's low byte only. The setting is a rounded parameter
    // of 0 … 255 (a raw patch byte; 0 … 128 after modulation), so the mask changes nothing for
    // any value that reaches here: it keeps the test on the byte the setting came from, while
    // the phase reset above takes any nonzero value.
    if ((voice.noteReset & 0xff) == 2) {
      voice.env1.level = voice.env2.level = 0.0f;
      voice.ampRamp = 0.0f;
      initOscillators(voice);
      init(voice.filter1);
      init(voice.filter2);
      init(voice.distortion);
    }
  }
  updatePitch(voice.osc1, rates);
  updatePitch(voice.osc2, rates);
  updatePitch(voice.osc3, rates);
  noteOn(voice.lfo1);
  noteOn(voice.lfo2);
  init(voice.dcFilter);
}

void noteOff(SynthVoice& voice) { voice.gate = false; }

}  // namespace qlt
