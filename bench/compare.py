#!/usr/bin/python3
"""Times programs against the C reference in interleaved rounds and prints
the medians: compare.py ROUNDS BOARD_DIRECTORY NAME=PROGRAM...

Each round runs the reference and every program once redirected (standard
output to /dev/null) and once on an 80 x 25 pseudo-terminal that is drained
(bench/pty_run.py), in turn, so that a noisy machine weighs on all alike.
The first program named "reference" is the one the ratios are taken to."""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def redirected(program, board):
    start = time.monotonic()
    subprocess.run([program], cwd=board, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - start


def in_terminal(program, board):
    out = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "pty_run.py"), program, board],
                         capture_output=True, check=True).stdout.split()
    return float(out[0])


def main():
    rounds, board = int(sys.argv[1]), sys.argv[2]
    programs = [argument.split("=", 1) for argument in sys.argv[3:]]
    times = {(name, way): [] for name, _ in programs for way in ("redirected", "pty")}
    for _ in range(rounds):
        for name, program in programs:
            times[(name, "redirected")].append(redirected(program, board))
            times[(name, "pty")].append(in_terminal(program, board))
    reference = {way: statistics.median(times[("reference", way)]) for way in ("redirected", "pty")}
    for name, _ in programs:
        for way in ("redirected", "pty"):
            median = statistics.median(times[(name, way)])
            print("%s %s %.4f %.3f" % (name, way, median, median / reference["redirected"]))


if __name__ == "__main__":
    main()
