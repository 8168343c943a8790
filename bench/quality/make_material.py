#!/usr/bin/python3
"""Makes Guide/Dub speech pairs with a known time map for the quality check.

Each Guide is a few espeak-ng phrases separated by pauses. Its Dub is the same
phrases cut into pieces, each piece stretched at a fixed ratio with sox `tempo`
(a single variable-ratio render drifts near sharp changes), joined with short
crossfades, with the pauses lengthened or shortened; then a small pitch change,
a level change, EQ and noise are applied to the whole Dub. The knots of the
piecewise-linear map from Guide time to Dub time are written beside each pair.

usage: make_material.py OUTDIR [--seed N] [--pairs N] [--kind follow|hard]
                               [--lead-in-delta SECONDS]
Needs espeak-ng, sox and python3-numpy (Debian packages).
"""
import argparse
import json
import os
import random
import subprocess
import tempfile
import wave

import numpy as np

RATE = 48000
PHRASES = [
    "I told you already, the train leaves at seven.",
    "Nobody goes into the cellar after dark.",
    "She found the letter under the kitchen table.",
    "We should have turned left at the bridge.",
    "Give me one good reason to stay here tonight.",
    "The weather was perfect for a long walk by the river.",
    "Listen carefully, because I will only say this once.",
    "He never came back from the market that morning.",
    "If you see the captain, tell him the engine is ready.",
    "Those numbers do not add up, and you know it.",
    "Wait here until the lights go out upstairs.",
    "Every window in the house was open when we arrived.",
]
VOICES = ["en-gb", "en-us", "en-gb-x-rp", "en-gb-scotland", "en-029", "en-us+f3", "en-gb+m3"]
KINDS = {
    # local speed range, pause scale range
    "follow": ((0.85, 1.15), (2.0 / 3.0, 4.0 / 3.0)),
    "hard": ((0.6, 1.6), (0.5, 2.0)),
}


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read_wav(path):
    with wave.open(path, "rb") as w:
        n = w.getnframes()
        ch = w.getnchannels()
        width = w.getsampwidth()
        raw = w.readframes(n)
    assert width == 2, "intermediate files are 16-bit"
    x = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    return x.reshape(-1, ch)[:, 0]


def write_wav(path, x, bits=24):
    """x: frames x channels (or 1-D) floats in -1..1."""
    if x.ndim == 1:
        x = x[:, None]
    peak = np.max(np.abs(x))
    if peak > 0.99:
        x = x * (0.99 / peak)
    scale = float(2 ** (bits - 1) - 1)
    q = np.round(x * scale).astype(np.int64)
    if bits == 24:
        b = q.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3].reshape(-1)
        data = b.tobytes()
    else:
        data = q.astype("<i2").tobytes()
    with wave.open(path, "wb") as w:
        w.setnchannels(x.shape[1])
        w.setsampwidth(bits // 8)
        w.setframerate(RATE)
        w.writeframes(data)


def speak(text, voice, speed, tmp):
    out = os.path.join(tmp, "speak.wav")
    trimmed = os.path.join(tmp, "speak48.wav")
    run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", out, text])
    # Trim the synthesiser's own silence so pauses are ours alone.
    run(["sox", out, "-b", "16", trimmed, "rate", "-v", str(RATE),
         "silence", "1", "0.01", "0.5%", "reverse", "silence", "1", "0.01", "0.5%", "reverse"])
    return read_wav(trimmed)


def stretch(x, ratio, tmp):
    """Returns x lengthened by `ratio` (2.0 = twice as long) at unchanged pitch."""
    src = os.path.join(tmp, "piece.wav")
    dst = os.path.join(tmp, "piece_t.wav")
    write_wav(src, x, bits=16)
    run(["sox", src, "-b", "16", dst, "tempo", "-s", "%.6f" % (1.0 / ratio)])
    return read_wav(dst)


def crossfade_join(a, b, n):
    if len(a) < n or len(b) < n:
        return np.concatenate([a, b]), 0
    ramp = np.linspace(0.0, 1.0, n)
    mid = a[-n:] * (1.0 - ramp) + b[:n] * ramp
    return np.concatenate([a[:-n], mid, b[n:]]), n


def make_pair(rng, kind, lead_delta, tmp, n_phrases):
    speeds, pauses = KINDS[kind]
    voice = rng.choice(VOICES)
    phrases = [rng.choice(PHRASES) for _ in range(n_phrases)]
    lead = 0.35
    g_parts, d_parts = [np.zeros(int(lead * RATE))], [np.zeros(int(max(0.05, lead + lead_delta) * RATE))]
    g_t = lead
    d_t = max(0.05, lead + lead_delta)
    knots = [(0.0, d_t - g_t), (g_t, d_t)]
    speaking = []
    xf = int(0.005 * RATE)
    for i, text in enumerate(phrases):
        x = speak(text, voice, rng.randint(150, 175), tmp)
        speaking.append((g_t, g_t + len(x) / RATE))
        # Cut the phrase into 2..3 pieces with their own ratios.
        cuts = sorted(rng.sample(range(int(0.25 * len(x)), int(0.75 * len(x))), rng.randint(1, 2)))
        bounds = [0] + cuts + [len(x)]
        dub_phrase = None
        for k in range(len(bounds) - 1):
            piece = x[bounds[k]:bounds[k + 1]]
            ratio = rng.uniform(*speeds)
            y = stretch(piece, ratio, tmp)
            if dub_phrase is None:
                dub_phrase = y
                join_at = 0.0
            else:
                dub_phrase, ov = crossfade_join(dub_phrase, y, xf)
            # Knot at the end of the piece: guide end, dub end (after the overlap).
            g_end = g_t + bounds[k + 1] / RATE
            d_end = d_t + len(dub_phrase) / RATE
            knots.append((g_end, d_end))
        g_parts.append(x)
        d_parts.append(dub_phrase)
        g_t += len(x) / RATE
        d_t += len(dub_phrase) / RATE
        if i + 1 < len(phrases):
            gp = rng.uniform(0.2, 0.6)
            dp = gp * rng.uniform(*pauses)
            g_parts.append(np.zeros(int(gp * RATE)))
            d_parts.append(np.zeros(int(dp * RATE)))
            g_t += int(gp * RATE) / RATE
            d_t += int(dp * RATE) / RATE
            knots.append((g_t, d_t))
    tail = 0.4
    g_parts.append(np.zeros(int(tail * RATE)))
    d_parts.append(np.zeros(int(tail * RATE)))
    guide = np.concatenate(g_parts)
    dub = np.concatenate(d_parts)
    return voice, phrases, guide, dub, knots, speaking


def process_dub(rng, dub, tmp):
    """Pitch, EQ, level and noise: the take sounds different but keeps its timing."""
    src = os.path.join(tmp, "dub_in.wav")
    dst = os.path.join(tmp, "dub_out.wav")
    write_wav(src, dub, bits=16)
    cents = rng.uniform(-40, 40)
    eq_gain = rng.uniform(-4, 4)
    run(["sox", src, "-b", "16", dst, "pitch", "%.1f" % cents,
         "equalizer", "1500", "1q", "%.1f" % eq_gain])
    y = read_wav(dst)[: len(dub)]
    if len(y) < len(dub):
        y = np.concatenate([y, np.zeros(len(dub) - len(y))])
    y = y * rng.uniform(0.5, 1.3)
    noise = np.random.default_rng(rng.randint(0, 1 << 30)).normal(0.0, 10 ** (-55 / 20), len(y))
    return y + noise


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--pairs", type=int, default=4)
    ap.add_argument("--kind", choices=sorted(KINDS), default="follow")
    ap.add_argument("--lead-in-delta", type=float, default=None,
                    help="Dub lead-in minus Guide lead-in in seconds (default: random 0..0.1)")
    ap.add_argument("--stereo", action="store_true", help="write stereo Dubs")
    ap.add_argument("--phrases", type=int, default=None, help="phrases per pair (default 3..5)")
    ap.add_argument("--name", default=None, help="base name of the pair (single pair)")
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as tmp:
        for n in range(args.pairs):
            delta = args.lead_in_delta if args.lead_in_delta is not None else rng.uniform(0.0, 0.1)
            voice, phrases, guide, dub, knots, speaking = make_pair(rng, args.kind, delta, tmp,
                                                                    rng.randint(3, 5) if args.phrases is None else args.phrases)
            dub = process_dub(rng, dub, tmp)
            name = args.name or "%s_s%d_%02d" % (args.kind, args.seed, n)
            write_wav(os.path.join(args.outdir, name + "_guide.wav"), guide * 0.6)
            if args.stereo:
                right = dub * 0.8 + np.random.default_rng(n).normal(0, 1e-3, len(dub)) * 0.01
                write_wav(os.path.join(args.outdir, name + "_dub.wav"), np.stack([dub, right], axis=1))
            else:
                write_wav(os.path.join(args.outdir, name + "_dub.wav"), dub)
            with open(os.path.join(args.outdir, name + "_map.json"), "w") as f:
                json.dump({"voice": voice, "phrases": phrases, "kind": args.kind,
                           "lead_in_delta": delta, "knots": knots, "speaking": speaking}, f, indent=1)
            print(name, "guide %.2fs dub %.2fs" % (len(guide) / RATE, len(dub) / RATE))


if __name__ == "__main__":
    main()
