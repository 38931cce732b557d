#include "synth/speech/speech_synth.h"

#include <cmath>

#include "synth/constants.h"
#include "synth/dsp/math.h"

namespace qlt {

namespace {

// The controllers of channel 16 the speech listens to, and the value of the text controller
// from which on it sets the speed instead of selecting a text.
constexpr uint32_t kTextController = 4;
constexpr uint32_t kFormantController = 5;
constexpr uint32_t kFirstSpeedValue = 63;

// What an absent text reads as: the pause frame over and over.
constexpr uint8_t kEmptyText[1] = {0};

// Coefficient of the two output high-pass stages (a corner of about 85 Hz at 44100 Hz).
constexpr float kHighPass = 0.012f;

// A frame level (70 = unity, 6 per doubling) as a linear gain.
float level(float value) { return exp2((value - 70.0f) / 6.0f); }

// Between the frame being approached (a) and the frame being left (b): weight 0 gives a,
// weight 1 gives b.
float lerp(float a, float b, float weight) { return a + (b - a) * weight; }

// The triple of a resonator at `frequency` Hz with `bandwidth` Hz and gain `gain` at 0 Hz:
// poles at radius r = e^(−π bandwidth ÷ rate) and angle 2π frequency ÷ rate.
void setResonator(const SpeechSynth& speech, float* q, float frequency, float bandwidth,
                  float gain) {
  const float r = std::exp(speech.minusPiOverRate * bandwidth);
  q[2] = -(r * r);
  q[1] = (2.0f * r) * std::cos(speech.twoPiOverRate * frequency);
  q[0] = gain * ((1.0f - q[1]) - q[2]);
}

// Where each resonator takes its frequency, bandwidth and level: a frame parameter, or, where
// the parameter is −1, the fixed value beside it (in Hz).
struct ResonatorSource {
  int frequency;
  float fixedFrequency;
  int bandwidth;
  float fixedBandwidth;
  int level;
};
constexpr ResonatorSource kResonatorSources[SpeechSynth::kResonators] = {
    {kNasalFreq, 0.0f, -1, 100.0f, kNasalAmp},  // nasal
    {kFreq1, 0.0f, kBw1, 0.0f, kAmp1},          // formant 1
    {kFreq2, 0.0f, kBw2, 0.0f, kAmp2},          // formant 2
    {kFreq3, 0.0f, kBw3, 0.0f, kAmp3},          // formant 3
    {-1, 3200.0f, -1, 200.0f, kAmp4},           // fixed
    {-1, 4000.0f, -1, 500.0f, kAmp56},          // fixed, sharing its level with the next
    {-1, 6000.0f, -1, 800.0f, kAmp56},          // fixed
};

// The coefficient set between a new frame and an old one with weight `weight` (0: the new
// frame alone). Levels are interpolated on their own scale and converted afterwards.
void computeSet(const SpeechSynth& speech, float* set, const float* newFrame, const float* oldFrame,
                float weight) {
  for (int k = 0; k < SpeechSynth::kResonators; ++k) {
    const ResonatorSource& source = kResonatorSources[k];
    const float frequency =
        source.frequency >= 0 ? lerp(newFrame[source.frequency], oldFrame[source.frequency], weight)
                              : source.fixedFrequency;
    const float bandwidth =
        source.bandwidth >= 0 ? lerp(newFrame[source.bandwidth], oldFrame[source.bandwidth], weight)
                              : source.fixedBandwidth;
    const float gain = level(lerp(newFrame[source.level], oldFrame[source.level], weight));
    setResonator(speech, set + 3 * k, frequency * speech.formantScale, bandwidth, gain);
  }
  set[SpeechSynth::kVoiceLevel] = level(lerp(newFrame[kVoiceAmp], oldFrame[kVoiceAmp], weight));
  set[SpeechSynth::kAspirationLevel] = level(lerp(newFrame[kAspAmp], oldFrame[kAspAmp], weight));
  set[SpeechSynth::kFricationLevel] = level(lerp(newFrame[kFricAmp], oldFrame[kFricAmp], weight));
  set[SpeechSynth::kBypassLevel] = level(lerp(newFrame[kBypassAmp], oldFrame[kBypassAmp], weight));
}

// The phoneme whose name starts the text at `text`, and the name's length; the pause phoneme
// and 0 when no name does. Letter case is ignored (both sides taken OR 32). The comparison
// stops at the first difference, and a text's terminating zero (OR 32: a space) differs from
// every name letter, so nothing past the zero is read.
int findPhoneme(const uint8_t* text, int& length) {
  for (int p = 0; p < kPausePhoneme; ++p) {
    const char* name = kSpeechPhonemeTable[p].name;
    int i = 0;
    while (name[i] != 0 && (static_cast<uint8_t>(name[i]) | 32u) == (text[i] | 32u)) ++i;
    if (name[i] == 0) {
      length = i;
      return p;
    }
  }
  length = 0;
  return kPausePhoneme;
}

// Reads the next phoneme of the text, with its duration factor, and leaves `phoneme` and
// `slot` on its first frame. Returns false when the text asks to wait for a note ("!", "_").
bool readPhoneme(SpeechSynth& speech) {
  const uint8_t mark = *speech.textPos;
  if (mark == '!' || mark == '_') {
    (mark == '!' ? speech.waitNoteOn : speech.waitNoteOff) = true;
    ++speech.textPos;
    speech.stepsLeft = 0;
    speech.tickCount = 0;
    return false;
  }
  if (mark == 0) {
    // The text starts again. Its first step lasts one block instead of `speed` blocks.
    speech.textPos = speech.textStart;
    speech.durationFactor = 1;
    speech.tickCount = 1;
    speech.phoneme = kPausePhoneme;
    speech.slot = 0;
    // An empty text, or one that starts with a wait mark, first plays a pause of factor 1.
    const uint8_t first = *speech.textPos;
    if (first == 0 || first == '!' || first == '_') return true;
  }

  // The duration factor; none (or only zeros) is 1. Unsigned, so that an absurdly long number
  // wraps instead of overflowing; a wrapped negative factor gives the shortest frame.
  uint32_t factor = 0;
  while (*speech.textPos >= '0' && *speech.textPos <= '9') {
    factor = factor * 10u + (*speech.textPos - '0');
    ++speech.textPos;
  }
  speech.durationFactor = factor == 0 ? 1 : static_cast<int32_t>(factor);

  int length = 0;
  speech.phoneme = findPhoneme(speech.textPos, length);
  speech.slot = 0;
  // A character that starts no name is a pause of one character. A mark after a number is
  // such a character (the pause gets the number's duration and no wait happens). A number
  // at the very end of the text also gets the pause, but the reading position stays on the
  // terminating zero, so that the next phoneme starts the text again.
  if (speech.phoneme == kPausePhoneme) {
    if (*speech.textPos != 0) ++speech.textPos;
  } else {
    speech.textPos += length;
  }
  return true;
}

// Starts frame `frame` of the current phoneme: N = durationFactor × the frame's duration
// steps (at least 1), each `speed` blocks long.
void startFrame(SpeechSynth& speech, int frame, int32_t speed) {
  speech.prevFrame = speech.curFrame;
  speech.curFrame = frame;
  int32_t steps =
      roundToInt(static_cast<float>(speech.durationFactor) * speech.frameTable[frame][kDuration]);
  if (steps < 1) steps = 1;
  speech.stepScale = 1.0f / static_cast<float>(int64_t{steps} * speed);
  speech.stepsLeft = steps - 1;
}

// The next frame of the current phoneme, or the first one of the next phoneme. Returns false
// when the text asks to wait.
bool advanceFrame(SpeechSynth& speech, int32_t speed) {
  ++speech.slot;
  int frame = -1;
  if (speech.slot >= 0 && speech.slot < 4) {
    frame = kSpeechPhonemeTable[speech.phoneme].frames[speech.slot];
  }
  if (frame < 0) {
    if (!readPhoneme(speech)) return false;
    frame = kSpeechPhonemeTable[speech.phoneme].frames[speech.slot];
  }
  startFrame(speech, frame, speed);
  return true;
}

}  // namespace

void set(SpeechSynth& speech, uint32_t sampleRate) {
  speech.twoPiOverRate = static_cast<float>(2.0 * kPi / sampleRate);
  speech.minusPiOverRate = static_cast<float>(-kPi / sampleRate);
}

void init(SpeechSynth& speech) {
  int32_t sum = 0;
  for (int i = 0; i < kSpeechFrameDeltaCount; ++i) {
    sum += kSpeechFrameDeltas[i];
    const int parameter = i / kSpeechFrames;
    speech.frameTable[i % kSpeechFrames][parameter] =
        static_cast<float>(sum * kSpeechColumnMultipliers[parameter]);
  }
  // The pause frame's coefficients are computed with the formant scale the record holds (0 in
  // a cleared record, which puts every resonator at 0 Hz): harmless, since the pause frame's
  // voice level is about −70 dB and its formant levels about −86 dB, and the first tick sets
  // the target with the scale of 1 set below.
  reset(speech);
  speech.formantScale = 1.0f;
  speech.speed = 3;
  const uint8_t* text = speech.texts[0] ? speech.texts[0] : kEmptyText;
  speech.textStart = text;
  speech.textPos = text;
  speech.prevSource = 0.0f;
  setResonator(speech, speech.outCoefficients, 12000.0f, 4000.0f, 2.0f);
}

void reset(SpeechSynth& speech) {
  const float* pause = speech.frameTable[kPauseFrame];
  computeSet(speech, speech.current, pause, pause, 0.0f);
  for (int k = 0; k < SpeechSynth::kCoefficients; ++k) speech.target[k] = speech.current[k];
  speech.prevFrame = kPauseFrame;
  speech.curFrame = kPauseFrame;
  speech.slot = 4;  // the next frame advance reads the text
}

void setTexts(SpeechSynth& speech, const uint8_t* const* table) {
  for (int i = 0; i < SpeechSynth::kTextCount; ++i) speech.texts[i] = table ? table[i] : nullptr;
  speech.textStart = speech.texts[0];
  speech.textPos = speech.texts[0];
}

void tick(SpeechSynth& speech) {
  if (speech.waitNoteOff || speech.waitNoteOn || speech.textPos == nullptr) return;
  // Speed 0 (controller 4 at 63) would make a step zero blocks long and the position within
  // a frame undefined: it plays as speed 1.
  const int32_t speed = speech.speed == 0 ? 1 : static_cast<int32_t>(speech.speed);
  if (speech.tickCount <= 0) {
    speech.tickCount = speed;
    if (speech.stepsLeft > 0) {
      --speech.stepsLeft;
    } else if (!advanceFrame(speech, speed)) {
      return;
    }
  }
  --speech.tickCount;

  // The position in the frame, falling from just below 1 at its start to 0 in its last
  // block. A speed raised in the middle of a frame would push it above 1 and extrapolate
  // beyond the frame being left, towards negative bandwidths and unbounded levels: it is held
  // at 1 (the frame being left) instead.
  float t =
      static_cast<float>(int64_t{speech.stepsLeft} * speed + speech.tickCount) * speech.stepScale;
  if (t > 1.0f) t = 1.0f;
  const float* newFrame = speech.frameTable[speech.curFrame];
  const float* oldFrame = speech.frameTable[speech.prevFrame];
  // The transition shapes make the glide bow: t^(old shape ÷ new shape). Frames whose shapes
  // differ by more than 8 do not glide: the new one is reached at once.
  const float weight = t > 0.0f ? power(t, oldFrame[kTransShape] / newFrame[kTransShape]) : 0.0f;
  if (std::fabs(oldFrame[kTransShape] - newFrame[kTransShape]) > 8.0f) oldFrame = newFrame;
  computeSet(speech, speech.target, newFrame, oldFrame, weight);
}

// One function on purpose: the states are copied into locals for the block's loop and written
// back once at its end, and helpers would have to pass them all around.
void render(SpeechSynth& speech, float* channelBuffer, uint32_t frames) {
  if (frames == 0) return;
  // Every coefficient ramps linearly from where it is to its target over the block.
  const float count = static_cast<float>(frames);
  float c[SpeechSynth::kCoefficients], step[SpeechSynth::kCoefficients];
  for (int k = 0; k < SpeechSynth::kCoefficients; ++k) {
    c[k] = speech.current[k];
    step[k] = (speech.target[k] - c[k]) / count;
  }
  float y1[SpeechSynth::kResonators], y2[SpeechSynth::kResonators];
  for (int k = 0; k < SpeechSynth::kResonators; ++k) {
    y1[k] = speech.resonators[k].y1;
    y2[k] = speech.resonators[k].y2;
  }
  const float o0 = speech.outCoefficients[0], o1 = speech.outCoefficients[1],
              o2 = speech.outCoefficients[2];
  float out1 = speech.outResonator.y1, out2 = speech.outResonator.y2;
  float prevSource = speech.prevSource, hp1 = speech.hp1, hp2 = speech.hp2;
  uint32_t seed = speech.noiseSeed;
  float noiseState = speech.noiseState;

  // One step of resonator k on the current coefficients.
  auto resonate = [&](int k, float x) {
    const float* q = c + 3 * k;
    const float y = q[0] * x + q[1] * y1[k] + q[2] * y2[k];
    y2[k] = y1[k];
    y1[k] = y;
    return y;
  };
  // Uniform noise in [−1, 1) through a one-pole low-pass, scaled by 0.25.
  auto noise = [&]() {
    seed = nextRandom(seed);
    noiseState = noiseState * 0.75f + bipolarRandom(seed);
    return noiseState * 0.25f;
  };

  for (uint32_t i = 0; i < frames; ++i) {
    for (int k = 0; k < SpeechSynth::kCoefficients; ++k) c[k] += step[k];
    const float excitation = channelBuffer[2 * i];
    // Voiced source: channel 16's voices plus breath, through the nasal and first formant.
    const float voiced =
        c[SpeechSynth::kVoiceLevel] * excitation + c[SpeechSynth::kAspirationLevel] * noise();
    float mix = resonate(0, voiced) + resonate(1, voiced);
    // Frication source: hiss plus the voiced source differentiated (a treble lift), through
    // the upper resonators with alternating signs.
    const float source = c[SpeechSynth::kFricationLevel] * noise() + voiced - prevSource;
    prevSource = voiced;
    for (int k = 2; k < SpeechSynth::kResonators; ++k) mix = resonate(k, source) - mix;
    // Bypass path, then two one-pole high-passes against rumble.
    const float d = c[SpeechSynth::kBypassLevel] * source - mix - hp1;
    hp1 = hp1 + kHighPass * d;
    const float f = d - hp2;
    hp2 = hp2 + kHighPass * f;
    // The output resonator at 12 kHz, with its input taken off: a gentle treble tilt.
    const float y = o0 * f + o1 * out1 + o2 * out2;
    out2 = out1;
    out1 = y;
    const float out = y - f;
    channelBuffer[2 * i] = out;
    channelBuffer[2 * i + 1] = out;
  }

  // An excitation that is not finite (voices that ran away) would stay in the resonators for
  // good: the filter states start again from rest and the block is silent.
  if (!allFinite(channelBuffer, 2 * frames)) {
    for (int k = 0; k < SpeechSynth::kResonators; ++k) y1[k] = y2[k] = 0.0f;
    out1 = out2 = prevSource = hp1 = hp2 = noiseState = 0.0f;
    silence(channelBuffer, 2 * frames, 1);
  }

  for (int k = 0; k < SpeechSynth::kCoefficients; ++k) speech.current[k] = c[k];
  for (int k = 0; k < SpeechSynth::kResonators; ++k) {
    speech.resonators[k].y1 = y1[k];
    speech.resonators[k].y2 = y2[k];
  }
  speech.outResonator.y1 = out1;
  speech.outResonator.y2 = out2;
  speech.prevSource = prevSource;
  speech.hp1 = hp1;
  speech.hp2 = hp2;
  speech.noiseSeed = seed;
  speech.noiseState = noiseState;
}

void noteOn(SpeechSynth& speech) { speech.waitNoteOn = false; }

void noteOff(SpeechSynth& speech) { speech.waitNoteOff = false; }

void control(SpeechSynth& speech, uint32_t controller, uint32_t value) {
  if (controller == kTextController) {
    if (value < kFirstSpeedValue) {
      // The formants fall to the pause frame at once; the countdowns of the current frame
      // run out on it before the new text's first phoneme starts.
      reset(speech);
      const uint8_t* text =
          value < SpeechSynth::kTextCount && speech.texts[value] ? speech.texts[value] : kEmptyText;
      speech.textStart = text;
      speech.textPos = text;
    } else {
      speech.speed = value - kFirstSpeedValue;
    }
  } else if (controller == kFormantController) {
    speech.formantScale = exp2((static_cast<float>(value) - 64.0f) / 128.0f);
  }
}

}  // namespace qlt
