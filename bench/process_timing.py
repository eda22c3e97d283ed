"""What the whole-process benches share: a child's CPU and wall time, the
load line, and the alternating comparison that prints the ratio lines.

The ratio is taken over the CPU time (user + system) of the child processes,
which a busy machine disturbs far less than the wall clock; the wall-clock
medians are printed beside it. Runs alternate so that a change in the
machine's load falls on both sides alike.
"""

import os
import statistics
import subprocess
import sys
import time


def timed(argv):
    """Runs argv to its end, which must be success; returns (cpu seconds, wall seconds)."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"failed ({process.returncode}): {' '.join(argv)}: "
                 f"{process.stderr.read().decode(errors='replace')}")
    process.stderr.close()
    return usage.ru_utime + usage.ru_stime, wall


def timed_all(commands):
    """Runs the commands one after the other; the sums of their times."""
    cpu = wall = 0.0
    for argv in commands:
        c, w = timed(argv)
        cpu += c
        wall += w
    return cpu, wall


def print_load(name):
    load = os.getloadavg()
    print(f"info {name} load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
          f"on {os.cpu_count()} cores")


def compare(case, runs, ours, theirs, peer="openssl"):
    """Runs the command lists `ours` and `theirs` alternately `runs` times
    each and prints the info and ratio lines of `case` (a time ratio)."""
    times = {"ours": [], "theirs": []}
    for _ in range(runs):
        times["ours"].append(timed_all(ours))
        times["theirs"].append(timed_all(theirs))
    cpu = {side: statistics.median(t[0] for t in done) for side, done in times.items()}
    wall = {side: statistics.median(t[1] for t in done) for side, done in times.items()}
    print(f"info {case} runs {runs} each; time ratio = ours / {peer} (lower is better); "
          f"median cpu ours {cpu['ours'] * 1000:.1f} ms {peer} {cpu['theirs'] * 1000:.1f} ms; "
          f"median wall ours {wall['ours'] * 1000:.1f} ms {peer} {wall['theirs'] * 1000:.1f} ms "
          f"(wall ratio {wall['ours'] / wall['theirs']:.3f})")
    print(f"ratio {case} {cpu['ours'] / cpu['theirs']:.3f}", flush=True)
