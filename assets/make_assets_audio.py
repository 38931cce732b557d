#!/usr/bin/python3
"""Renders the built-in sound bank and the demo song to WAV files and measures them.

    python3 assets/make_assets_audio.py [--qlt build/qlt] [--out build/assets-audio]
                                        [--only NAME] [--segments] [--no-demo]

Needs only python3's standard library and a built `qlt` (its `build` and `render` commands).
For every patch of assets/bank.json the script writes a small module that plays the patch
alone, builds it with `qlt build`, renders it with `qlt render --float --seed 1` and prints
what it measured. The melodic patches play a fixed phrase (one short note, one long note,
four velocities, a chord, a long note under a mod-wheel ramp); the percussion patch plays
the drum notes one by one and then a two-bar groove. assets/demo.json is built and rendered
as it stands. Everything goes to the output folder (build/assets-audio by default), never
into the repository.

Figures, per file: length, RMS and peak (dBFS, full scale = 1.0), DC (mean sample), the
spectral centroid (Hz, power-weighted over the sounding frames) and, per segment of the
phrase: the strongest and the lowest strong partial, the attack time (onset to 3 dB below the
loudest 5 ms window), the decay while held (loudest window to 20 dB below it) and the
release (note-off to 40 dB below the level at note-off). The velocity line gives the RMS of
the notes played at 30, 70, 110 and 127, and their centroids; the mod-wheel line the pitch
wobble (peak to peak, cents) and the centroid with the wheel up against the same note
without it.
"""

import argparse
import cmath
import json
import math
import os
import shlex
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RATE = 44100
DIVISION = 96          # ticks per quarter note
TEMPO = 500000         # 120 beats a minute: one beat = 0.5 s = 96 ticks
BEAT = 96

# Globals of the test modules: the high cut open; no reverb, delay or master compressor, so that
# the figures show the patch itself (its release is not hidden under a reverb tail).
TEST_GLOBALS = {"reverbDecay": 80, "reverbDamping": 80, "reverbBassCut": 30, "reverbLevel": 0,
                "delayMix": 64, "masterHighCut": 127}

# The names of the drum notes played one by one.
DRUM_NOTES = [(35, "kick 2"), (36, "kick"), (38, "snare"), (40, "snare 2"),
              (42, "closed hat"), (44, "pedal hat"), (46, "open hat"), (41, "low tom"),
              (45, "mid tom"), (48, "high tom"), (37, "side stick"), (39, "clap"),
              (49, "crash"), (51, "ride"), (56, "cowbell")]


# ---------------------------------------------------------------------------------------------
# Reading WAV files (16-bit PCM or 32-bit float, as `qlt render` writes them)

def read_wav(path):
    """Returns (rate, left, right) as lists of floats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    pos = 12
    fmt = None
    frames = None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", body, 0)
            if tag == 0xFFFE:  # extensible: the sub-format's first two bytes give the tag
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise ValueError(path + ": no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        count = len(frames) // 4
        samples = struct.unpack("<%df" % count, frames[:4 * count])
    elif tag == 1 and bits == 16:
        count = len(frames) // 2
        samples = [s / 32768.0 for s in struct.unpack("<%dh" % count, frames[:2 * count])]
    else:
        raise ValueError("%s: unsupported sample format %d/%d bits" % (path, tag, bits))
    if channels == 1:
        return rate, list(samples), list(samples)
    return rate, list(samples[0::channels]), list(samples[1::channels])


# ---------------------------------------------------------------------------------------------
# Measuring

def fft(values):
    """Iterative radix-2 FFT of a list of complex numbers whose length is a power of two."""
    n = len(values)
    a = list(values)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    length = 2
    while length <= n:
        w = cmath.exp(-2j * math.pi / length)
        half = length // 2
        twiddles = [w ** k for k in range(half)]
        for start in range(0, n, length):
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * twiddles[k]
                a[start + k] = u + v
                a[start + k + half] = u - v
        length *= 2
    return a


_WINDOWS = {}


def power_spectrum(mono, start, size):
    """Power of bins 0 … size/2 of a Hann-windowed frame starting at `start`."""
    if size not in _WINDOWS:
        _WINDOWS[size] = [0.5 - 0.5 * math.cos(2 * math.pi * i / size) for i in range(size)]
    window = _WINDOWS[size]
    frame = mono[start:start + size]
    frame = frame + [0.0] * (size - len(frame))
    spectrum = fft([frame[i] * window[i] for i in range(size)])
    return [abs(c) ** 2 for c in spectrum[:size // 2 + 1]]


def db(x):
    return 20 * math.log10(x) if x > 1e-12 else -240.0


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0


def envelope(mono, window=220):
    """RMS over consecutive 5 ms windows."""
    return [rms(mono[i:i + window]) for i in range(0, len(mono) - window + 1, window)]


def centroid(mono, start, end, size=4096, frames=12):
    """Power-weighted spectral centroid over up to `frames` frames between start and end."""
    end = min(end, len(mono))
    if end - start < size:
        size = 1024
        if end - start < size:
            return 0.0
    step = max(size, (end - start - size) // max(1, frames - 1))
    total = weighted = 0.0
    for s in range(start, end - size + 1, step):
        power = power_spectrum(mono, s, size)
        for k in range(1, len(power)):
            total += power[k]
            weighted += power[k] * k * RATE / size
    return weighted / total if total > 0 else 0.0


def partials(mono, start, size=8192):
    """(strongest partial, lowest partial within 12 dB of it), in Hz, of one frame."""
    power = power_spectrum(mono, start, size)
    lowest_bin = max(2, int(25 * size / RATE))
    peak_bin = max(range(lowest_bin, len(power) - 1), key=lambda k: power[k])
    threshold = power[peak_bin] / 16.0
    low_bin = peak_bin
    for k in range(lowest_bin, peak_bin + 1):
        if power[k] >= threshold and power[k] >= power[k - 1] and power[k] >= power[k + 1]:
            low_bin = k
            break

    def refine(k):
        a, b, c = (math.log(power[k + d] + 1e-30) for d in (-1, 0, 1))
        denominator = a - 2 * b + c
        offset = 0.5 * (a - c) / denominator if denominator != 0 else 0.0
        return (k + offset) * RATE / size

    return refine(peak_bin), refine(low_bin)


def pitch_track(mono, start, end, near, size=4096, hop=1024):
    """Frequencies of the spectral peak nearest to `near` Hz, frame by frame."""
    result = []
    lo = max(2, int(near * 0.8 * size / RATE))
    hi = int(near * 1.25 * size / RATE) + 1
    for s in range(start, end - size, hop):
        power = power_spectrum(mono, s, size)
        k = max(range(lo, hi), key=lambda b: power[b])
        a, b, c = (math.log(power[k + d] + 1e-30) for d in (-1, 0, 1))
        denominator = a - 2 * b + c
        offset = 0.5 * (a - c) / denominator if denominator != 0 else 0.0
        result.append((k + offset) * RATE / size)
    return result


def note_figures(mono, onset, release, end):
    """Attack, decay and release times (ms) of one note from the 5 ms envelope."""
    env = envelope(mono[onset:end])
    if not env or max(env) <= 1e-9:
        return None
    top = max(env)
    top_index = env.index(top)
    attack = next(i for i, v in enumerate(env) if v >= 0.7 * top) * 5.0
    held = (release - onset) // 220
    decay = None
    for i in range(top_index, min(held, len(env))):
        if env[i] <= top / 10.0:
            decay = (i - top_index) * 5.0
            break
    release_time = None
    if held < len(env):
        at_release = max(env[max(0, held - 2):held + 1])
        for i in range(held, len(env)):
            if env[i] <= at_release / 100.0:
                release_time = (i - held) * 5.0
                break
    return {"attack": attack, "decay": decay, "release": release_time, "top": top}


def fmt_ms(value):
    return "-" if value is None else "%.0f" % value


# ---------------------------------------------------------------------------------------------
# Test modules

def register_of(name):
    """The root key of the test phrase, by the kind of sound the patch name announces."""
    lowered = name.lower()
    if "bass" in lowered:
        return 45            # A2, 110 Hz
    if any(word in lowered for word in ("flute", "lead", "bell", "mallet", "whistle")):
        return 69            # A4, 440 Hz
    return 57                # A3, 220 Hz


def phrase(root):
    """(notes, controllers, segments) of the melodic test phrase, in ticks."""
    notes = []
    segments = []

    def play(tick, key, velocity, length):
        notes.append([tick, key, velocity])
        notes.append([tick + length, key, 0])

    play(0, root, 100, BEAT)                                          # short note
    segments.append(("short", 0, BEAT, 2 * BEAT, [root]))
    play(2 * BEAT, root + 12, 100, 4 * BEAT)                          # long note
    segments.append(("long", 2 * BEAT, 6 * BEAT, 8 * BEAT, [root + 12]))
    for i, velocity in enumerate((30, 70, 110, 127)):                 # velocities
        play(8 * BEAT + i * BEAT, root + 7, velocity, BEAT // 2)
    segments.append(("velocity", 8 * BEAT, 12 * BEAT, 12 * BEAT, [root + 7]))
    for key in (root, root + 4, root + 7, root + 12):                 # chord
        play(12 * BEAT, key, 100, 3 * BEAT)
    segments.append(("chord", 12 * BEAT, 15 * BEAT, 17 * BEAT, [root]))
    play(17 * BEAT, root + 12, 100, 4 * BEAT)                         # mod wheel
    segments.append(("wheel", 17 * BEAT, 21 * BEAT, 23 * BEAT, [root + 12]))
    wheel = [[0, 0]] + [[17 * BEAT + 8 * i, min(127, 11 * i)] for i in range(13)]
    wheel.append([21 * BEAT + 40, 0])
    notes.sort(key=lambda n: (n[0], n[2] != 0))
    return notes, {"1": wheel, "7": [[0, 100]]}, segments


def drum_phrase():
    notes = []
    segments = []
    tick = 0
    for key, label in DRUM_NOTES:
        notes.append([tick, key, 110])
        notes.append([tick + 12, key, 0])
        segments.append((label, tick, tick + 12, tick + BEAT, [key]))
        tick += BEAT
    groove_start = tick
    for bar in range(2):
        for step in range(16):
            t = groove_start + bar * 4 * BEAT + step * BEAT // 4
            hits = [(42, 70 + 20 * (step % 2 == 0))]
            if step in (0, 6, 10):
                hits.append((36, 120))
            if step in (4, 12):
                hits.append((38, 110))
            if step == 14 and bar == 1:
                hits = [(46, 90), (38, 80)]
            for key, velocity in hits:
                notes.append([t, key, velocity])
                notes.append([t + 6, key, 0])
    segments.append(("groove", groove_start, groove_start + 8 * BEAT, groove_start + 10 * BEAT,
                     []))
    notes.sort(key=lambda n: (n[0], n[2] != 0))
    return notes, {"7": [[0, 100]]}, segments


def test_module(patch, drums):
    notes, controllers, segments = drum_phrase() if drums else phrase(register_of(patch["name"]))
    last = max(n[0] for n in notes) + BEAT
    module = {
        "qltModule": 1,
        "timeDivision": DIVISION,
        "lastTick": last,
        "tempo": [{"tick": 0, "tempo": TEMPO}],
        "channels": [{"channel": 9 if drums else 0, "notes": notes, "programs": [[0, 0]],
                      "controllers": controllers}],
        "globals": TEST_GLOBALS,
        "bank": {"patches": [{k: v for k, v in patch.items() if k != "name"}]},
    }
    return module, segments


# ---------------------------------------------------------------------------------------------
# Running the tools

def run(command):
    result = subprocess.run(command, shell=True, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise SystemExit("failed: " + command)


def build_and_render(args, json_path, stem):
    module_path = os.path.join(args.out, stem + ".qlt")
    wav_path = os.path.join(args.out, stem + ".wav")
    run(args.builder.format(qlt=shlex.quote(args.qlt), json=shlex.quote(json_path),
                            module=shlex.quote(module_path)))
    run("%s render %s -o %s --float --seed 1 --tail 6" % (
        shlex.quote(args.qlt), shlex.quote(module_path), shlex.quote(wav_path)))
    return wav_path


def ticks_to_samples(tick):
    return int(round(tick * TEMPO / DIVISION / 1e6 * RATE))


def whole_file_line(name, left, right):
    mono = [(a + b) * 0.5 for a, b in zip(left, right)]
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right))
    level = rms(left + right)
    dc = sum(mono) / len(mono)
    sounding = [i for i, v in enumerate(envelope(mono, 4410)) if v > 1e-4]
    start = sounding[0] * 4410 if sounding else 0
    end = (sounding[-1] + 1) * 4410 if sounding else len(mono)
    print("%-22s %6.2f s  RMS %6.1f dBFS  peak %5.3f (%5.1f dBFS)  DC %+.1e  centroid %5.0f Hz"
          % (name, len(mono) / RATE, db(level), peak, db(peak), dc,
             centroid(mono, start, end, frames=24)))
    return mono


def melodic_report(mono, segments, show_segments):
    figures = {}
    for label, start, release, end, keys in segments:
        s, r, e = ticks_to_samples(start), ticks_to_samples(release), ticks_to_samples(end)
        if label == "velocity":
            levels = []
            colours = []
            for i in range(4):
                a = s + ticks_to_samples(i * BEAT)
                b = a + ticks_to_samples(BEAT // 2)
                levels.append(db(rms(mono[a:b])))
                colours.append(centroid(mono, a, b, size=2048, frames=4))
            figures["velocity"] = (levels, colours)
            continue
        if label == "wheel":
            freq = 440.0 * 2 ** ((keys[0] - 69) / 12.0)
            a = s + ticks_to_samples(2 * BEAT)
            track = [f for f in pitch_track(mono, a, r, freq) if f > 0]
            wobble = 1200 * math.log2(max(track) / min(track)) if track else 0.0
            bright = centroid(mono, a, r, frames=6)
            figures["wheel"] = (wobble, bright)
            continue
        note = note_figures(mono, s, r, e)
        strongest, lowest = partials(mono, s + min(4410, (r - s) // 3))
        colour = centroid(mono, s, r, frames=6)
        figures[label] = (note, strongest, lowest, colour, db(rms(mono[s:r])))
    note, strongest, lowest, colour, level = figures["long"]
    line = ("    long note: partials %6.1f / %6.1f Hz, centroid %5.0f Hz, RMS %5.1f dB, "
            "attack %s ms, decay %s ms, release %s ms" % (
                lowest, strongest, colour, level, fmt_ms(note and note["attack"]),
                fmt_ms(note and note["decay"]), fmt_ms(note and note["release"])))
    print(line)
    if show_segments:
        for label in ("short", "chord"):
            note, strongest, lowest, colour, level = figures[label]
            print("    %-9s partials %6.1f / %6.1f Hz, centroid %5.0f Hz, RMS %5.1f dB, "
                  "attack %s ms, decay %s ms, release %s ms" % (
                      label + ":", lowest, strongest, colour, level,
                      fmt_ms(note and note["attack"]), fmt_ms(note and note["decay"]),
                      fmt_ms(note and note["release"])))
    levels, colours = figures["velocity"]
    print("    velocity 30/70/110/127: RMS %s dB, centroid %s Hz" % (
        " / ".join("%.1f" % v for v in levels), " / ".join("%.0f" % c for c in colours)))
    wobble, bright = figures["wheel"]
    print("    mod wheel up: pitch wobble %.0f cents, centroid %.0f Hz (wheel down %.0f Hz)"
          % (wobble, bright, figures["long"][3]))


def drum_report(mono, segments):
    for label, start, release, end, keys in segments:
        s, e = ticks_to_samples(start), ticks_to_samples(end)
        if label == "groove":
            peak = max(abs(v) for v in mono[s:e])
            print("    groove: RMS %.1f dB, peak %.3f" % (db(rms(mono[s:e])), peak))
            continue
        env = envelope(mono[s:e])
        top = max(env) if env else 0.0
        top_index = env.index(top) if env else 0
        decay20 = next((i - top_index for i in range(top_index, len(env))
                        if env[i] <= top / 10), None)
        decay40 = next((i - top_index for i in range(top_index, len(env))
                        if env[i] <= top / 100), None)
        size = 2048
        power = power_spectrum(mono, s, size)
        total = sum(power[1:]) or 1.0
        low = sum(power[1:int(150 * size / RATE) + 1]) / total
        high = sum(power[int(5000 * size / RATE):]) / total
        print("    %-3d %-11s peak %.3f  RMS(100 ms) %5.1f dB  centroid %5.0f Hz  "
              "below 150 Hz %3.0f %%  above 5 kHz %3.0f %%  -20 dB %s ms  -40 dB %s ms" % (
                  keys[0], label, max(abs(v) for v in mono[s:e]),
                  db(rms(mono[s:s + 4410])), centroid(mono, s, s + 8192, size=2048, frames=4),
                  100 * low, 100 * high,
                  fmt_ms(decay20 * 5.0 if decay20 is not None else None),
                  fmt_ms(decay40 * 5.0 if decay40 is not None else None)))


def demo_report(mono):
    sections = []
    step = 10 * RATE
    for s in range(0, len(mono), step):
        sections.append("%d-%ds %.1f" % (s // RATE, min(len(mono), s + step) // RATE,
                                         db(rms(mono[s:s + step]))))
    print("    RMS per 10 s (dBFS): " + ", ".join(sections))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--qlt", default=os.path.join(ROOT, "build", "qlt"),
                        help="the qlt tool (default: build/qlt)")
    parser.add_argument("--builder", default="{qlt} build {json} -o {module}",
                        help="command that makes a module from JSON; {qlt}, {json} and "
                             "{module} are filled in (default: %(default)s)")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "assets-audio"),
                        help="where the modules and WAV files go (default: build/assets-audio)")
    parser.add_argument("--bank", default=os.path.join(HERE, "bank.json"))
    parser.add_argument("--demo", default=os.path.join(HERE, "demo.json"))
    parser.add_argument("--only", help="render only the patches whose name contains this")
    parser.add_argument("--segments", action="store_true",
                        help="also print the short note and the chord")
    parser.add_argument("--no-demo", action="store_true", help="skip the demo")
    parser.add_argument("--no-bank", action="store_true", help="skip the bank")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    if not args.no_bank:
        with open(args.bank) as f:
            bank = json.load(f)
        patches = bank["patches"]
        drums = bank.get("percussion")
        programs = bank.get("programs", [])
        for index, patch in enumerate(patches):
            name = patch.get("name", "patch %d" % index)
            if args.only and args.only.lower() not in name.lower():
                continue
            module, segments = test_module(patch, index == drums)
            stem = "patch%02d-%s" % (index, "".join(c if c.isalnum() else "-" for c in name))
            json_path = os.path.join(args.out, stem + ".json")
            with open(json_path, "w") as f:
                json.dump(module, f)
            wav = build_and_render(args, json_path, stem)
            _, left, right = read_wav(wav)
            serves = [str(n) for n, p in enumerate(programs) if p == index]
            print("%d %s (polyphony %d; programs %s)" % (
                index, name, patch.get("polyphony", 8),
                "percussion" if index == drums else ",".join(serves) or "none"))
            mono = whole_file_line("  " + stem[:20], left, right)
            if index == drums:
                drum_report(mono, segments)
            else:
                melodic_report(mono, segments, args.segments)

    if not args.no_demo and os.path.exists(args.demo):
        wav = build_and_render(args, args.demo, "demo")
        _, left, right = read_wav(wav)
        print("demo")
        mono = whole_file_line("  demo", left, right)
        demo_report(mono)


if __name__ == "__main__":
    main()
