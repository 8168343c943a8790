#!/usr/bin/python3
"""The whole `mirrin align` job on the 60 s and 110 s stereo pairs of bench/compare.

For each pair, in one run: the median of 5 runs of the job with its defaults (wall and CPU
seconds, CPU counting both cores), its peak RSS, the times-real-time figure of the Guide and,
when Praat and Rubber Band are installed, the peer pipeline's time and the ratio. A breakdown
by stage follows, taken from the moments at which `--verbose` names each step (one extra run,
so the printing does not slow the timed ones).

usage: run_whole_job.py [--mirrin PATH] [--workdir DIR] [--runs N] [--keep]
Needs python3-numpy (the pairs are made by bench/quality/make_material.py). Not a test: timings
on a shared machine are noisy, so compare CPU time, or instruction counts under
valgrind --tool=cachegrind, before and after a change.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "compare"))
sys.path.insert(0, os.path.join(HERE, "..", "quality"))
import run_compare as rc  # noqa: E402
import run_quality as rq  # noqa: E402


def job_command(mirrin, guide, dub, outdir):
    return [mirrin, "align", guide, dub, "--out", outdir, "--path-out",
            os.path.join(outdir, "path.bin"), "--quiet", "--overwrite"]


def run_once(cmd):
    """Wall seconds, CPU seconds (user + system) and peak RSS in MB of one run."""
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - t0
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("mirrin failed: " + err.strip()[-300:])
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def stages(mirrin, guide, dub, outdir):
    """(seconds, step text) for each line `--verbose` prints, timed as it arrives."""
    cmd = [c for c in job_command(mirrin, guide, dub, outdir) if c != "--quiet"] + ["--verbose"]
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            bufsize=1)
    marks = []
    for line in proc.stdout:
        line = line.strip()
        if line:
            marks.append((time.monotonic() - t0, line))
    proc.wait()
    end = time.monotonic() - t0
    out = []
    for i, (t, text) in enumerate(marks):
        nxt = marks[i + 1][0] if i + 1 < len(marks) else end
        out.append((nxt - t, text))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mirrin", default=os.path.join(HERE, "../../build/apps/mirrin"))
    ap.add_argument("--workdir", default=None)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    mirrin = os.path.abspath(args.mirrin)
    peer = shutil.which("praat") and shutil.which("rubberband")
    workdir = args.workdir or tempfile.mkdtemp(prefix="mirrin_whole_job_")
    os.makedirs(workdir, exist_ok=True)
    print("%-6s %8s %8s %8s %9s %8s %8s" % ("pair", "wall s", "cpu s", "peak MB", "x real", "peer s",
                                            "ratio"))
    breakdowns = []
    for seconds, seed in ((60, 11), (110, 12)):
        name = "compare_%ds" % seconds
        guide = os.path.join(workdir, name + "_guide.wav")
        dub = os.path.join(workdir, name + "_dub.wav")
        if os.path.exists(guide) and os.path.exists(dub):
            meta = None
        else:
            guide, dub, meta = rc.make_pair(workdir, seconds, seed)
        outdir = os.path.join(workdir, "out_%ds" % seconds)
        os.makedirs(outdir, exist_ok=True)
        runs = [run_once(job_command(mirrin, guide, dub, outdir)) for _ in range(args.runs)]
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        rss = max(r[2] for r in runs)
        guide_seconds = rq.read_wav_mono(guide)[0].shape[0] / 48000.0
        peer_s, ratio = "-", "-"
        if peer and meta is not None:
            tp, _ = rc.run_peer(guide, dub, meta, workdir)
            peer_s, ratio = "%.2f" % tp, "%.1f" % (tp / wall)
        print("%-6s %8.3f %8.3f %8.1f %9.0f %8s %8s" % ("%ds" % seconds, wall, cpu, rss,
                                                        guide_seconds / wall, peer_s, ratio))
        breakdowns.append((seconds, stages(mirrin, guide, dub, outdir)))
    if not peer:
        print("(Praat and Rubber Band are not installed: no peer times)")
    for seconds, marks in breakdowns:
        print("\n%ds pair, by stage (wall seconds until the next step is named):" % seconds)
        for dt, text in marks:
            print("  %7.3f  %s" % (dt, text[:90]))
    if not args.keep and not args.workdir:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
