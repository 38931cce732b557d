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
import json
import math
import os
import shlex
import subprocess
import sys

from audio_measure import (RATE, centroid, db, envelope, fmt_ms, note_figures, partials,
                           pitch_track, power_spectrum, read_wav, rms)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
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
