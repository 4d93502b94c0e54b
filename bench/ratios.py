#!/usr/bin/python3
"""The measurements of bench/run: first the checks that the reference does
what the program does, then interleaved rounds of timed runs, then one
table of ratios against their targets.

  ratios.py --work DIR --program PATH --reference PATH --empty PATH
            [--windows] [--rounds N] [--wine-rounds N] [--cpus LIST]

DIR (bench/run's build-release/bench) holds timed_run, the boards board-N/
and, with --windows, windows-64/ and windows-32/ (each a Release build of
the program with its Wine prefix) and reference-64.exe, reference-32.exe.

Each round runs every case in turn: the program and what it is measured
against one after the other, their order swapped from one run to the next,
so that a machine that slows down or speeds up weighs on both alike. A
small case is run several times a round. A time is the median of all its
runs; a ratio is the program's median over the other's, and beside it the
lowest and highest of the rounds' own ratios."""
import argparse
import collections
import filecmp
import os
import re
import shutil
import statistics
import subprocess
import sys

TARGETS = {"null-1000000": 1.03, "file-1000000": 1.05, "null-32767": 1.06, "file-32767": 1.06,
           "pty-25x80-1000000": 1.05, "pty-60x200-1000000": 1.05, "pty-25x80-1000": 1.25,
           "pty-60x200-1000": 1.25, "start": 1.05, "start-memory": 1.05, "wine-64": 5.0, "wine-32": 5.0}


class Bench:
    def __init__(self, arguments):
        self.work = os.path.abspath(arguments.work)
        self.program = os.path.abspath(arguments.program)
        self.reference = os.path.abspath(arguments.reference)
        self.empty = os.path.abspath(arguments.empty)
        self.timer = [os.path.join(self.work, "timed_run")]
        if arguments.cpus:
            self.timer = ["taskset", "-c", arguments.cpus] + self.timer
        self.screen_file = os.path.join(self.work, "screen.txt")

    def board(self, conferences):
        return os.path.join(self.work, "board-%d" % conferences)

    def time(self, command, board, way, environment=None):
        """One run of `command` in `board`: the wall time, the user CPU time
        and the bytes that reached the terminal. `way` is "null", "file" or
        "pty-ROWSxCOLUMNS"."""
        options = []
        if way == "file":
            options = ["-o", self.screen_file]
        elif way.startswith("pty-"):
            options = ["-p", way[4:]]
        out = subprocess.run(self.timer + ["-C", board] + options + command, capture_output=True,
                             check=True, env=environment).stdout.split()
        return float(out[0]), float(out[1]), int(out[3])


def wine_environment(work, bits):
    environment = dict(os.environ)
    environment.update(WINEPREFIX=os.path.join(work, "windows-%d" % bits, "wine-prefix"), WINEDEBUG="-all",
                       WINEARCH="win64" if bits == 64 else "win32",
                       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    return environment


# ---- Checks ----

def run_to(command, board, output, environment=None, terminal=None, timer=None):
    """Runs `command` in `board`, its standard output `output` (or on a
    pseudo-terminal of size `terminal`), and keeps its listing beside."""
    if terminal:
        subprocess.run(timer + ["-C", board, "-p", terminal] + command, check=True, capture_output=True,
                       env=environment)
    else:
        with open(output, "wb") as out:
            subprocess.run(command, cwd=board, stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.DEVNULL, check=True, env=environment)
    shutil.copyfile(os.path.join(board, "conflist.txt"), output + ".listing")


def same_bytes(bench, label, conferences, program, references, environment=None, terminal=None):
    """Runs the program once and each reference (a label and a command) in
    turn: their listings, and redirected their standard output, must be
    the program's byte for byte."""
    board = bench.board(conferences)
    mine = os.path.join(bench.work, "check-program.txt")
    theirs = os.path.join(bench.work, "check-reference.txt")
    run_to(program, board, mine, environment, terminal, bench.timer)
    sound = True
    for name, reference in references:
        run_to(reference, board, theirs, environment, terminal, bench.timer)
        listing = filecmp.cmp(mine + ".listing", theirs + ".listing", shallow=False)
        screen = terminal is not None or filecmp.cmp(mine, theirs, shallow=False)
        what = "listing" if terminal else "listing and screen text"
        print("- %s, %s conferences, %s: %s %s" % (label, format(conferences, ","), name, what,
                                                   "the same" if listing and screen else "DIFFERENT"))
        sound &= listing and screen
    print("  (%s bytes of listing%s)" % (format(os.path.getsize(mine + ".listing"), ","),
                                         "" if terminal else ", %s of screen text" % format(os.path.getsize(mine), ",")))
    for name in (mine, theirs):
        for path in (name, name + ".listing"):
            if os.path.exists(path):
                os.remove(path)
    return sound


CALL = re.compile(r"^(?:\d+ +)?(pread64|read|write|lseek|fcntl)\((\d+), (.*)\) += (-?\d+)")


def calls(trace, handles):
    """The reads, lock questions and writes on `handles`, in order, each with
    what it asked (a lock's range, a read's offset) and what it got."""
    sequence = []
    opened = False
    with open(trace) as lines:
        for line in lines:
            # What the dynamic loader reads comes before.
            opened = opened or 'openat(AT_FDCWD, "mconf.dat"' in line
            match = opened and CALL.match(line)
            if not match or int(match.group(2)) not in handles:
                continue
            name, handle, rest, result = match.groups()
            if name == "fcntl":
                if "F_OFD_GETLK" not in rest:
                    continue
                lock = re.search(r"l_start=(\d+), l_len=(\d+)", rest)
                sequence.append(("lock", handle, lock.group(1), lock.group(2)))
            elif name == "pread64":
                sequence.append((name, handle, rest.rsplit(", ", 1)[1], result))
            else:
                sequence.append((name, handle, result))
    return sequence


def same_calls(bench, label, conferences, program, reference, terminal=None):
    """Traces both with strace -f on `conferences`: the calls on the board
    and the listing (handles 3 and 4), and redirected those on the standard
    output too, must be the same calls in the same order with the same
    sizes."""
    board = bench.board(conferences)
    handles = {3, 4} if terminal else {1, 3, 4}
    sequences = []
    for name, command in (("program", program), ("reference", reference)):
        trace = os.path.join(bench.work, "calls-%s.txt" % name)
        traced = ["strace", "-f", "-o", trace] + command
        if terminal:
            subprocess.run(bench.timer + ["-C", board, "-p", terminal] + traced, check=True,
                           capture_output=True)
        else:
            subprocess.run(traced, cwd=board, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
        sequences.append(calls(trace, handles))
        os.remove(trace)
    counts = [collections.Counter((call[0], call[1]) for call in sequence) for sequence in sequences]
    kinds = sorted(set(counts[0]) | set(counts[1]))
    same = sequences[0] == sequences[1]
    print("- %s, %s conferences: %s" % (label, format(conferences, ","),
                                        "the same calls in the same order" if same else "DIFFERENT calls"))
    for kind in kinds:
        print("  - `%s` on %s: %.4f per conference (program), %.4f (reference)"
              % (kind[0] if kind[0] != "lock" else "fcntl(F_OFD_GETLK)", {"1": "the standard output",
                 "3": "mconf.dat", "4": "conflist.txt"}[kind[1]], counts[0][kind] / conferences,
                 counts[1][kind] / conferences))
    return same


def start_calls(bench, program):
    """strace -c of one start: all calls, and the rt_sigaction among them."""
    summary = {}
    for name, command in (("program", [program]), ("empty C++ program", [bench.empty]),
                          ("reference with the C++ libraries", [os.path.join(bench.work, "reference-cxx")])):
        trace = os.path.join(bench.work, "start-calls.txt")
        subprocess.run(["strace", "-f", "-c", "-o", trace] + command, cwd=bench.board(1),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        counted = {}
        with open(trace) as lines:
            for line in lines:
                fields = line.split()
                if len(fields) >= 5 and fields[-1] != "syscall" and fields[3].isdigit():
                    counted[fields[-1]] = int(fields[3])
        os.remove(trace)
        summary[name] = counted
    for name, counted in summary.items():
        top = sorted(((n, call) for call, n in counted.items() if call != "total"), reverse=True)[:4]
        print("- %s: %d system calls, %s" % (name, counted.get("total", 0),
                                            ", ".join("%d `%s`" % item for item in top)))


# ---- Rounds ----

class Group:
    """Runs measured in the same rounds on one board, one way: `members`
    maps a name to its command and environment; each row is the ratio of
    one member's median to another's."""

    def __init__(self, board, way, runs, members, rows):
        self.board, self.way, self.runs = board, way, runs
        self.members = members
        self.rows = rows  # (key, title, program, against)
        self.times = {name: [] for name in members}
        self.user = {name: [] for name in members}
        self.bytes = {name: [] for name in members}
        self.round_medians = []

    def round(self, bench, number):
        names = list(self.members)
        times = {name: [] for name in names}
        for run in range(self.runs):
            # Each member in turn, the order turned from one run to the next.
            turn = (number + run) % len(names)
            order = names[turn:] + names[:turn]
            if (number + run) % 2:
                order.reverse()
            for name in order:
                command, environment = self.members[name]
                wall, user, sent = bench.time(command, self.board, self.way, environment)
                times[name].append(wall)
                self.user[name].append(user)
                self.bytes[name].append(sent)
        for name in names:
            self.times[name].extend(times[name])
        self.round_medians.append({name: statistics.median(times[name]) for name in names})

    def table(self):
        lines = []
        for key, title, program, against in self.rows:
            mine, theirs = statistics.median(self.times[program]), statistics.median(self.times[against])
            ratio = mine / theirs
            rounds = [medians[program] / medians[against] for medians in self.round_medians]
            target = TARGETS.get(key)
            # Under Wine the work is shared with its server, whose time no
            # wait reports.
            user = "–" if self.members[program][1] or self.members[against][1] else "%s / %s" % (
                seconds(statistics.median(self.user[program])), seconds(statistics.median(self.user[against])))
            lines.append("| %s | %s | %s | %s | %.3f (%.3f to %.3f) | %s | %s | %s |" % (
                title, seconds(mine), against, seconds(theirs), ratio, min(rounds), max(rounds),
                "–" if target is None else "%.2f" % target,
                "–" if target is None else ("yes" if ratio <= target else "no"), user))
        return lines


def seconds(value):
    return "%.5f" % value if value < 0.01 else "%.4f" % value if value < 1 else "%.3f" % value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--empty", required=True)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--wine-rounds", type=int, default=3)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--memory-board", default="",
                        help="a one-conference board on a file system in memory, for the start-up")
    arguments = parser.parse_args()
    bench = Bench(arguments)
    program, reference = [bench.program], [bench.reference]
    windows = {}
    if arguments.windows:
        for bits in (64, 32):
            windows[bits] = (["wine", os.path.join(bench.work, "windows-%d" % bits, "quorvalist.exe")],
                             ["wine", os.path.join(bench.work, "reference-%d.exe" % bits)],
                             wine_environment(bench.work, bits))

    print("## Checks\n")
    sound = True
    for conferences in (1000, 32767, 1000000):
        sound &= same_bytes(bench, "redirected", conferences, program, [("the reference", reference)])
    sound &= same_bytes(bench, "80 x 25 pseudo-terminal", 1000, program, [("the reference", reference)],
                        terminal="25x80")
    for bits, (exe, control, environment) in windows.items():
        sound &= same_bytes(bench, "%d-bit under Wine" % bits, 1000, exe,
                            [("the reference (a move and a read)", control),
                             ("the reference (positioned reads)", control + ["positioned"])], environment)
    print()
    sound &= same_calls(bench, "redirected", 100000, program, reference)
    sound &= same_calls(bench, "80 x 25 pseudo-terminal (the board and the listing)", 100000, program,
                        reference, terminal="25x80")
    print("\nStart-up, one conference, redirected (`strace -f -c`):\n")
    start_calls(bench, bench.program)
    print()
    if not sound:
        print("The reference does not do what the program does: no ratios.", file=sys.stderr)
        return 1

    groups = []
    members = {"program": (program, None), "reference": (reference, None)}
    for conferences, runs in ((1000000, 1), (32767, 5)):
        for way, title in (("null", "to /dev/null"), ("file", "to a file")):
            groups.append(Group(bench.board(conferences), way, runs, members, [(
                "%s-%d" % (way, conferences), "%s conferences, redirected %s" % (format(conferences, ","), title),
                "program", "reference")]))
    cxx_reference = [os.path.join(bench.work, "reference-cxx")]
    for conferences, runs in ((1000000, 1), (1000, 9)):
        for size, title in (("25x80", "80 x 25"), ("60x200", "200 x 60")):
            key = "pty-%s-%d" % (size, conferences)
            name = "%s conferences, %s pseudo-terminal" % (format(conferences, ","), title)
            rows = [(key, name, "program", "reference")]
            terminal_members = members
            if conferences == 1000:
                # Loading the C++ libraries is a good part of so short a run:
                # the reference that loads them too shows how much.
                terminal_members = dict(members, **{"reference with the C++ libraries": (cxx_reference, None)})
                rows += [(key + "-cxx", name, "program", "reference with the C++ libraries"),
                         (key + "-floor", name + ": the reference with the C++ libraries",
                          "reference with the C++ libraries", "reference")]
            groups.append(Group(bench.board(conferences), "pty-" + size, runs, terminal_members, rows))
    groups.append(Group(bench.board(1), "null", 25, {
        "program": (program, None), "empty C++ program": ([bench.empty], None),
        "reference with the C++ libraries": (cxx_reference, None)}, [
        ("start", "start-up: 1 conference, redirected", "program", "empty C++ program"),
        ("start-reference", "start-up: 1 conference, redirected", "program", "reference with the C++ libraries"),
        ("start-floor", "start-up: the reference with the C++ libraries", "reference with the C++ libraries",
         "empty C++ program")]))
    if arguments.memory_board:
        groups.append(Group(arguments.memory_board, "null", 25, {
            "program": (program, None), "empty C++ program": ([bench.empty], None),
            "reference with the C++ libraries": (cxx_reference, None)}, [
            ("start-memory", "start-up: 1 conference on tmpfs, redirected", "program", "empty C++ program"),
            ("start-memory-reference", "start-up: 1 conference on tmpfs, redirected", "program",
             "reference with the C++ libraries")]))
    for number in range(arguments.rounds):
        print("round %d of %d" % (number + 1, arguments.rounds), file=sys.stderr)
        for group in groups:
            group.round(bench, number)

    wine_groups = []
    for bits, (exe, control, environment) in windows.items():
        wine_groups.append(Group(bench.board(100000), "null", 1, {
            "%d-bit program" % bits: (exe, environment),
            "Linux program": (program, None),
            "%d-bit reference, a move and a read" % bits: (control, environment),
            "%d-bit reference, positioned reads" % bits: (control + ["positioned"], environment)}, [
            ("wine-%d" % bits, "%d-bit program under Wine, 100,000 conferences" % bits, "%d-bit program" % bits,
             "Linux program"),
            ("wine-%d-reference" % bits, "%d-bit program under Wine, 100,000 conferences" % bits,
             "%d-bit program" % bits, "%d-bit reference, a move and a read" % bits),
            ("wine-%d-positioned" % bits, "%d-bit reference under Wine, positioned reads, 100,000" % bits,
             "%d-bit reference, positioned reads" % bits, "%d-bit reference, a move and a read" % bits)]))
    for number in range(arguments.wine_rounds if windows else 0):
        print("Wine round %d of %d" % (number + 1, arguments.wine_rounds), file=sys.stderr)
        for group in wine_groups:
            group.round(bench, number)

    done = [group for group in groups if group.round_medians] + \
        [group for group in wine_groups if group.round_medians]
    if not done:
        return 0
    print("## Ratios\n")
    print("%d rounds, %d under Wine; medians of wall times in seconds; the ratio of the medians, and "
          "the lowest and highest ratio of a round; the medians of the user CPU time of each (not "
          "under Wine, whose server does part of the work).\n" % (arguments.rounds,
                                                           arguments.wine_rounds if windows else 0))
    print("| run | program (s) | against | (s) | ratio (rounds) | target | met | user CPU (s), both |")
    print("|---|---:|---|---:|---:|---:|---|---:|")
    for group in done:
        print("\n".join(group.table()))
    terminal = [group for group in done if group.way.startswith("pty-")]
    if terminal:
        print("\nBytes to the terminal (median of the runs): " + "; ".join(
            "%s: program %s, reference %s" % (group.rows[0][1],
                                              format(int(statistics.median(group.bytes["program"])), ","),
                                              format(int(statistics.median(group.bytes["reference"])), ","))
            for group in terminal) + ".")
    return 0


if __name__ == "__main__":
    sys.exit(main())
