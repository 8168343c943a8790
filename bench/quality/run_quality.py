#!/usr/bin/python3
"""Quality check: aligns every pair made by make_material.py and reports timing errors.

For each configuration (preset 1..5, auto, and any extra ones given) it runs
`mirrin align --json --path-out`, reads the warping path back, and compares it with
the known map over the frames where the Guide is speaking: median, 95th percentile
and maximum error in ms. It also measures the Aligned audio's local offset against
the Guide (envelope cross-correlation in 300 ms windows).

usage: run_quality.py MATERIAL_DIR [--mirrin PATH] [--config NAME=ARGS ...]
e.g.   run_quality.py /tmp/qm --config "orvo=--aligner orvo"
"""
import argparse
import glob
import json
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

FRAME = 0.01


def read_wav_mono(path):
    with wave.open(path, "rb") as w:
        n, ch, width, rate = w.getnframes(), w.getnchannels(), w.getsampwidth(), w.getframerate()
        raw = w.readframes(n)
    if width == 3:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3)
        x = (b[:, 0].astype(np.int32) | (b[:, 1].astype(np.int32) << 8) | (b[:, 2].astype(np.int32) << 16))
        x = np.where(x >= 1 << 23, x - (1 << 24), x) / float(1 << 23)
    elif width == 2:
        x = np.frombuffer(raw, dtype="<i2") / 32768.0
    else:
        x = np.frombuffer(raw, dtype="<i4") / float(1 << 31)
    return x.reshape(-1, ch)[:, 0], rate


def read_path(path):
    with open(path, "rb") as f:
        data = f.read()
    (count,) = struct.unpack_from("<i", data, 0)
    return list(struct.unpack_from("<%di" % count, data, 4))


def true_dub_time(knots, t):
    g = np.array([k[0] for k in knots])
    d = np.array([k[1] for k in knots])
    return np.interp(t, g, d)


def envelope(x, rate):
    hop = rate // 1000
    n = len(x) // hop
    e = np.abs(x[: n * hop]).reshape(n, hop).mean(axis=1)
    k = np.ones(10) / 10.0
    return np.log(np.convolve(e, k, mode="same") + 1e-4)


def local_offsets(guide, aligned, rate, speaking):
    """Lag in ms of the Aligned audio against the Guide, per 300 ms speaking window."""
    ge, ae = envelope(guide, rate), envelope(aligned, rate)
    out = []
    for a, b in speaking:
        c = int(a * 1000) + 150
        while c + 150 < int(b * 1000):
            w = ge[c - 150:c + 150]
            best, best_lag = -2.0, 0
            for lag in range(-80, 81):
                lo, hi = c - 150 + lag, c + 150 + lag
                if lo < 0 or hi > len(ae):
                    continue
                v = ae[lo:hi]
                r = np.corrcoef(w, v)[0, 1] if np.std(v) > 0 and np.std(w) > 0 else -1.0
                if r > best:
                    best, best_lag = r, lag
            out.append(abs(best_lag))
            c += 100
    return out


def evaluate(mirrin, guide, dub, meta, args_extra, workdir):
    path_file = os.path.join(workdir, "path.bin")
    outdir = os.path.join(workdir, "out")
    os.makedirs(outdir, exist_ok=True)
    cmd = [mirrin, "align", guide, dub, "--out", outdir, "--json", "--path-out", path_file] + args_extra
    t0 = time.monotonic()
    p = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.monotonic() - t0
    try:
        rep = json.loads(p.stdout)
    except ValueError:
        return {"error": "exit %d: %s" % (p.returncode, p.stderr.strip()[-300:])}
    if p.returncode != 0:
        return {"error": "status %s: %s" % (rep.get("status"), rep.get("message"))}
    entries = read_path(path_file)
    g0 = rep.get("guide_region", {}).get("start", 0.0)
    d0 = rep.get("dub_region", {}).get("start", 0.0)
    errs = []
    for k, e in enumerate(entries[:-1]):
        if e in (-1, 0x7FFFFFFF):
            continue
        tg = g0 + (k + 1) * FRAME
        if not any(a <= tg <= b for a, b in meta["speaking"]):
            continue
        td = d0 + abs(e) * FRAME
        errs.append(abs(td - true_dub_time(meta["knots"], tg)) * 1000.0)
    res = {"errors": errs, "preset": rep.get("preset"), "distance": rep.get("distance_ratio", -1.0),
           "warning": bool(rep.get("warning")), "elapsed": elapsed}
    files = rep.get("aligned_files") or []
    if files:
        g, rate = read_wav_mono(guide)
        a, _ = read_wav_mono(files[0])
        res["offsets"] = local_offsets(g, a, rate, meta["speaking"])
    return res


def summary(values):
    if not values:
        return "       -        -        -"
    v = np.array(values)
    return "%8.1f %8.1f %8.1f" % (np.median(v), np.percentile(v, 95), v.max())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("material")
    ap.add_argument("--mirrin", default=os.path.join(os.path.dirname(__file__), "../../build/apps/mirrin"))
    ap.add_argument("--config", action="append", default=[],
                    help="NAME=ARGS: an extra configuration, e.g. 'orvo=--aligner orvo'")
    ap.add_argument("--only", action="append", default=[], help="run only these configuration names")
    args = ap.parse_args()
    configs = [("p%d" % p, ["--preset", str(p)]) for p in range(1, 6)] + [("auto", ["--preset", "auto"])]
    for c in args.config:
        name, _, rest = c.partition("=")
        configs.append((name, shlex.split(rest)))
    if args.only:
        configs = [c for c in configs if c[0] in args.only]
    pairs = sorted(glob.glob(os.path.join(args.material, "*_map.json")))
    if not pairs:
        sys.exit("no *_map.json in %s" % args.material)
    print("%-8s %-22s %26s %26s %8s" % ("config", "pair", "path error ms: med p95 max", "audio offset ms: med p95 max",
                                         "ratio"))
    for name, extra in configs:
        all_err, all_off = [], []
        for m in pairs:
            base = m[: -len("_map.json")]
            meta = json.load(open(m))
            with tempfile.TemporaryDirectory() as wd:
                r = evaluate(args.mirrin, base + "_guide.wav", base + "_dub.wav", meta, extra, wd)
            tag = os.path.basename(base)
            if "error" in r:
                print("%-8s %-22s failed: %s" % (name, tag, r["error"]))
                continue
            all_err += r["errors"]
            all_off += r.get("offsets", [])
            flag = "  <-- median over 20 ms" if r["errors"] and np.median(r["errors"]) > 20 else ""
            print("%-8s %-22s %26s %26s %7.2f%s%s" % (name, tag, summary(r["errors"]), summary(r.get("offsets", [])),
                                                  r["distance"], "!" if r["warning"] else " ", flag))
        print("%-8s %-22s %26s %26s" % (name, "ALL", summary(all_err), summary(all_off)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
