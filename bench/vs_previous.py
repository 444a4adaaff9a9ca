#!/usr/bin/env python3
"""The kit against an earlier build of itself, side by side in one run.

Each mode (encode one file, encode a set with /M, decode the file's text)
runs for both builds in alternating rounds, each round in an order of its
own; the figure is the median of the rounds' own new/old ratios, with the
range that holds the true median with 95 % confidence (order statistics of
the binomial), and the peak RSS of each. A ratio whose range holds 1.0 is
no difference this machine can tell.

Usage: bench/vs_previous.py OLD_BUILD NEW_BUILD [--size-mb N ...] [--rounds R]
       [--dir DIR]   (DIR: where inputs and outputs go, default /tmp/armorkit-vs)
"""
import argparse
import math
import os
import random
import subprocess
import sys
import time


def run(argv, cwd):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)}: status {done.returncode}\n{done.stderr.decode(errors='replace')}")
    return took


def peak_rss_kib(argv, cwd):
    timer = "/usr/bin/time"
    if not os.path.exists(timer):
        return -1
    done = subprocess.run([timer, "-f", "%M"] + argv, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(done.stderr.decode().strip().splitlines()[-1])


def median_interval(ratios):
    """Median and a 95 % interval for it from the order statistics."""
    xs = sorted(ratios)
    n = len(xs)
    med = xs[n // 2] if n % 2 else (xs[n // 2 - 1] + xs[n // 2]) / 2
    # Normal approximation of the binomial: ranks n/2 -+ 1.96 sqrt(n)/2.
    half = 1.96 * math.sqrt(n) / 2
    lo = max(0, int(math.floor(n / 2 - half)))
    hi = min(n - 1, int(math.ceil(n / 2 + half)) - 1)
    return med, xs[lo], xs[hi]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--size-mb", type=int, nargs="+", default=[256])
    p.add_argument("--rounds", type=int, default=15)
    p.add_argument("--dir", default="/tmp/armorkit-vs")
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.dir, exist_ok=True)
    builds = {"old": os.path.abspath(args.old), "new": os.path.abspath(args.new)}
    print(f"{'size':>6} {'mode':<8} {'old s':>8} {'new s':>8} {'new/old':>8}  95 % range      "
          f"{'old RSS':>8} {'new RSS':>8}")
    for size in args.size_mb:
        work = os.path.join(args.dir, f"{size}")
        os.makedirs(work, exist_ok=True)
        data = os.path.join(work, "in.bin")
        if not os.path.exists(data) or os.path.getsize(data) != size << 20:
            with open(data, "wb") as f:
                for _ in range(size):
                    f.write(os.urandom(1 << 20))
        # The text to decode, made once by the new build.
        subprocess.run([os.path.join(builds["new"], "bin/armortxt"), "in.bin", "in.64", "/O"], cwd=work,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        kb = max(6, (size << 10) // 64 * 4 // 3)  # about 64 parts
        modes = {
            "encode": lambda b: [os.path.join(b, "bin/armortxt"), "in.bin", "out.64", "/O"],
            "set": lambda b: [os.path.join(b, "bin/armortxt"), "in.bin", "set.64", f"/M{kb}", "/O"],
            "decode": lambda b: [os.path.join(b, "bin/unarmtxt"), "in.64", "out.bin", "/O"],
        }
        times = {(m, b): [] for m in modes for b in builds}
        for _ in range(args.rounds):
            order = [(m, b) for m in modes for b in builds]
            rng.shuffle(order)
            for m, b in order:
                took = run(modes[m](builds[b]), work)
                times[(m, b)].append(took)
        for m in modes:
            old, new = times[(m, "old")], times[(m, "new")]
            ratios = [n / o for o, n in zip(old, new)]
            med, lo, hi = median_interval(ratios)
            rss = {b: peak_rss_kib(modes[m](builds[b]), work) for b in builds}
            print(f"{size:>5}M {m:<8} {sorted(old)[len(old) // 2]:8.3f} {sorted(new)[len(new) // 2]:8.3f} "
                  f"{med:8.3f}  {lo:.3f}-{hi:.3f}    {rss['old'] / 1024:7.1f}M {rss['new'] / 1024:7.1f}M")
        for name in os.listdir(work):
            if name.endswith(".64") or name == "out.bin":
                os.remove(os.path.join(work, name))


if __name__ == "__main__":
    main()
