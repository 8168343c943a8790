#!/usr/bin/python3
"""Side by side: mirrin against the pipeline a Linux user would otherwise assemble.

The peer pipeline is Praat's DTW on MFCC features (path read back every 10 ms)
followed by Rubber Band rendering the Dub along that path (--timemap). Both run
in this script on the same 60 s and 110 s stereo 48 kHz pairs; the script prints
each one's wall time, their ratio, and each one's path error against the known map
over the frames where the Guide is speaking.

usage: run_compare.py [--mirrin PATH] [--workdir DIR] [--keep]
Installs praat, rubberband-cli, sox, espeak-ng and python3-numpy when missing.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "quality"))
import numpy as np  # noqa: E402
import run_quality as rq  # noqa: E402

PRAAT_SCRIPT = r"""
form Align
    sentence guide
    sentence dub
    sentence out
endform
g = Read from file: guide$
if do ("Get number of channels") > 1
    g2 = Convert to mono
    g = g2
endif
mg = To MFCC: 12, 0.015, 0.005, 100, 100, 0
d = Read from file: dub$
if do ("Get number of channels") > 1
    d2 = Convert to mono
    d = d2
endif
md = To MFCC: 12, 0.015, 0.005, 100, 100, 0
selectObject: mg, md
dtw = To DTW: 1, 0, 0, 0, 0.056, "yes", "yes", "1/3 < slope < 3"
selectObject: g
dur = Get total duration
selectObject: dtw
deleteFile: out$
n = floor(dur / 0.01)
for i from 0 to n - 1
    t = i * 0.01
    y = Get x time from y time: t
    appendFileLine: out$, fixed$ (t, 4), " ", fixed$ (y, 4)
endfor
"""


def ensure_packages():
    need = [p for p, exe in (("praat", "praat"), ("rubberband-cli", "rubberband"),
                             ("sox", "sox"), ("espeak-ng", "espeak-ng")) if not shutil.which(exe)]
    if need:
        subprocess.run(["apt-get", "install", "-y", "-qq"] + need, check=True)


def make_pair(workdir, seconds, seed):
    name = "compare_%ds" % seconds
    # About 2.95 s of Guide per phrase with its pause.
    phrases = max(3, int(seconds / 2.95))
    subprocess.run([sys.executable, os.path.join(HERE, "..", "quality", "make_material.py"), workdir,
                    "--seed", str(seed), "--pairs", "1", "--phrases", str(phrases), "--stereo",
                    "--name", name], check=True, stdout=subprocess.DEVNULL)
    base = os.path.join(workdir, name)
    return base + "_guide.wav", base + "_dub.wav", json.load(open(base + "_map.json"))


def path_errors(pairs_gd, meta):
    errs = []
    for tg, td in pairs_gd:
        if any(a <= tg <= b for a, b in meta["speaking"]):
            errs.append(abs(td - rq.true_dub_time(meta["knots"], tg)) * 1000.0)
    return errs


def run_peer(guide, dub, meta, workdir):
    script = os.path.join(workdir, "align.praat")
    with open(script, "w") as f:
        f.write(PRAAT_SCRIPT)
    path_txt = os.path.join(workdir, "praat_path.txt")
    out = os.path.join(workdir, "peer_aligned.wav")
    t0 = time.monotonic()
    subprocess.run(["praat", "--run", script, guide, dub, path_txt], check=True,
                   stdout=subprocess.DEVNULL)
    pairs = [tuple(map(float, line.split())) for line in open(path_txt) if line.strip()]
    # Rubber Band wants source (Dub) frame -> target (Guide) frame key frames.
    rate = 48000
    keymap = os.path.join(workdir, "timemap.txt")
    with open(keymap, "w") as f:
        last = -1
        for tg, td in pairs[::10]:
            s = int(round(td * rate))
            if s > last:
                f.write("%d %d\n" % (s, int(round(tg * rate))))
                last = s
    guide_len = rq.read_wav_mono(guide)[0].shape[0] / rate
    subprocess.run(["rubberband", "-q", "--timemap", keymap, "-D", "%.4f" % guide_len, dub, out],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.monotonic() - t0
    return elapsed, path_errors(pairs, meta)


def run_mirrin(mirrin, guide, dub, meta, workdir):
    r = rq.evaluate(mirrin, guide, dub, meta, [], workdir)
    if "error" in r:
        sys.exit("mirrin failed: " + r["error"])
    return r["elapsed"], r["errors"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mirrin", default=os.path.join(HERE, "../../build/apps/mirrin"))
    ap.add_argument("--workdir", default=None)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    ensure_packages()
    workdir = args.workdir or tempfile.mkdtemp(prefix="mirrin_compare_")
    os.makedirs(workdir, exist_ok=True)
    print("%-6s %-8s %9s %26s" % ("pair", "tool", "seconds", "path error ms: med p95 max"))
    for seconds, seed in ((60, 11), (110, 12)):
        guide, dub, meta = make_pair(workdir, seconds, seed)
        tm, em = run_mirrin(os.path.abspath(args.mirrin), guide, dub, meta, os.path.join(workdir, "m%d" % seconds))
        tp, ep = run_peer(guide, dub, meta, workdir)
        dub_seconds = rq.read_wav_mono(dub)[0].shape[0] / 48000.0
        print("%-6s %-8s %9.2f %26s   (%.0fx real time)" % ("%ds" % seconds, "mirrin", tm, rq.summary(em),
                                                            dub_seconds / tm))
        print("%-6s %-8s %9.2f %26s" % ("%ds" % seconds, "peer", tp, rq.summary(ep)))
        print("%-6s peer/mirrin time ratio: %.1f" % ("%ds" % seconds, tp / tm if tm > 0 else float("nan")))
    if not args.keep and not args.workdir:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
