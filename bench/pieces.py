#!/ usr / bin / env python3
"""Several builds of the kit side by side in one run: the first is the one the
others are measured against (a build with every piece of tuning, say, and
builds each with one piece taken out, or the program before a change).

Each mode (encode one file, a set with /M, the meter /P, decode the file's
text) runs for every build in rounds, each round in an order of its own; the
figure is the median of the rounds' own build/first ratios with the range
that holds the true median with 95 % confidence (vs_previous.py's), and the
peak RSS of each.

Usage: bench/pieces.py NAME=BUILD [NAME=BUILD ...] [--size-mb N ...] [--rounds R]
       [--modes encode set meter decode] [--dir DIR] [--sync]
"""
import argparse
import os
import random
import subprocess

from vs_previous import median_interval, peak_rss_kib, run


def make_input(work, size, first):
    data = os.path.join(work, "in.bin")
    if not os.path.exists(data) or os.path.getsize(data) != size << 20:
        with open(data, "wb") as f:
            for _ in range(size):
                f.write(os.urandom(1 << 20))
    subprocess.run([os.path.join(first, "bin/armortxt"), "in.bin", "in.64", "/O"], cwd=work,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)


def modes_for(size):
    kb = max(6, (size << 10) // 64 * 4 // 3)  # about 64 parts
    return {
        "encode": lambda b: [os.path.join(b, "bin/armortxt"), "in.bin", "out.64", "/O"],
        "set": lambda b: [os.path.join(b, "bin/armortxt"), "in.bin", "set.64", f"/M{kb}", "/O"],
        "meter": lambda b: [os.path.join(b, "bin/armortxt"), "in.bin", "out.64", "/P", "/O"],
        "decode": lambda b: [os.path.join(b, "bin/unarmtxt"), "in.64", "out.bin", "/O"],
    }


def main():
    p = argparse.ArgumentParser()
    p.add_argument("builds", nargs="+", help="NAME=BUILD_DIR, the first the reference")
    p.add_argument("--size-mb", type=int, nargs="+", default=[256])
    p.add_argument("--rounds", type=int, default=15)
    p.add_argument("--modes", nargs="+", default=["encode", "set", "meter", "decode"])
    p.add_argument("--dir", default="/tmp/armorkit-pieces")
    p.add_argument("--seed", type=int, default=1)
    # On a disk others write to as well, the dirty pages a run leaves slow
    # whichever run comes next; written out first, untimed, each run starts level.
    p.add_argument("--sync", action="store_true", help="sync before each timed run")
    args = p.parse_args()
    rng = random.Random(args.seed)
    builds = dict(b.split("=", 1) for b in args.builds)
    builds = {
n: os.path.abspath(d) for n, d in builds.items()}
    names = list(builds)
    first = names[0]
    os.makedirs(args.dir, exist_ok=True)
    print(f"{'size':>6} {'mode':<7} {'build':<10} {'median s':>9} {'x ' + first:>12}  95 % range"
          f"   {'RSS':>7}")
    for size in args.size_mb:
        work = os.path.join(args.dir, f"{size}")
        os.makedirs(work, exist_ok=True)
        make_input(work, size, builds[first])
        modes = {
m: f for m, f in modes_for(size).items() if m in args.modes}
        times = {(m, b): [] for m in modes for b in names}
        for _ in range(args.rounds):
            order = [(m, b) for m in modes for b in names]
            rng.shuffle(order)
            for m, b in order:
                if args.sync:
                    os.sync()
                times[(m, b)].append(run(modes[m](builds[b]), work))
        for m in modes:
            ref = times[(m, first)]
            for b in names:
                mine = times[(m, b)]
                med, lo, hi = median_interval([x / r for r, x in zip(ref, mine)])
                rss = peak_rss_kib(modes[m](builds[b]), work)
                print(f"{size:>5}M {m:<7} {b:<10} {sorted(mine)[len(mine) // 2]:9.3f} {med:12.3f}"
                      f"  {lo:.3f}-{hi:.3f}  {rss / 1024:6.1f}M", flush=True)
        for name in os.listdir(work):
            if name.endswith(".64") and name != "in.64" or name == "out.bin":
                os.remove(os.path.join(work, name))


if __name__ == "__main__":
    main()
