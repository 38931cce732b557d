"""Reading the WAV files `qlt render` writes and measuring them: spectra, envelopes, partials,
pitch and the figures of a note. Used by make_assets_audio.py."""

import cmath
import math
import struct

RATE = 44100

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
