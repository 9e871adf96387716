#!/usr/bin/env python3
"""Key-to-frame of Windows console programs under Wine, from the player's side.

Each program runs in Wine's console in a pseudo-terminal of 80 x 30, as a
player starts it from a terminal; the rounds of the programs alternate in
one run, so that they share the machine's load. Per arrow key it measures:

- the time from writing the key to the terminal until the frame has
  arrived: on terminal text, until its last line (the key hint); on the
  classic console API, which writes only the rows that changed, until the
  last byte Wine's console sent before it was quiet for QUIET_S;
- the bytes Wine's console sent the terminal for that key, counted until it
  has been quiet for QUIET_S;
- the processes started on the whole machine meanwhile (the kernel's count
  of forks in /proc/stat): a program that starts one per key shows at least
  one per key; anything else running on the machine counts too, so the
  median over the keys is the figure to read.

Two comparisons, each in one run:

- terminal text: VT_GAME_EXE (the game on virtual-terminal output) against
  FLOOR_EXE, which answers each key with a ready-made frame;
- the classic console API: CLASSIC_GAME_EXE in a console buffer of 30 lines
  and of 9,001 (Windows 10's default), started by ROWS_EXE; a frame's cost
  must not grow with the buffer. For each height it also sends LOSS_KEYS
  keys LOSS_GAP_S apart and counts the frames, each a burst of output with
  no gap of FRAME_GAP_S in it: a key that comes while a frame is drawn must
  not be lost.

usage: wine_key_to_frame.py VT_GAME_EXE FLOOR_EXE CLASSIC_GAME_EXE ROWS_EXE
                            [--rounds N] [--keys N]
The games are asked their start question first ("n": a new game); FLOOR_EXE
draws at once. Set WINEPREFIX as for any Wine run.
"""
import argparse
import fcntl
import os
import pty
import re
import select
import statistics
import struct
import sys
import tempfile
import termios
import time

KEY_HINT = b"Esc..."
# Wine draws a line's trailing space as a cursor move.
START_QUESTION = b"[S/N]?"
# Down and left, then down and right: a new board lives through many such
# keys, so that no round ends with the game.
ARROWS = [b"\x1b[B", b"\x1b[D", b"\x1b[B", b"\x1b[C"]
QUIET_S = 0.05
# Control sequences, which Wine may put between any two characters it sends.
CONTROL_SEQUENCE = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]")
GIVE_UP_S = 20.0
LOSS_KEYS = 10
LOSS_GAP_S = 0.05
FRAME_GAP_S = 0.02
BUFFER_ROWS = [30, 9001]


def forks_so_far():
    with open("/proc/stat") as stat:
        for line in stat:
            if line.startswith("processes "):
                return int(line.split()[1])
    return 0


class Program:
    def __init__(self, command, directory):
        command = [os.path.abspath(command[0])] + command[1:]
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 80, 0, 0))
            os.chdir(directory)
            os.environ["TERM"] = "xterm-256color"
            os.execvp("wine", ["wine"] + command)
        self.pid, self.fd = pid, fd

    def read_until(self, marker, since, limit_s=GIVE_UP_S):
        """Reads into `since` until its text holds `marker`; the time it came, or None."""
        deadline = time.perf_counter() + limit_s
        while marker not in CONTROL_SEQUENCE.sub(b"", since):
            left = deadline - time.perf_counter()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return None
            since += os.read(self.fd, 65536)
        return time.perf_counter()

    def drain(self, received):
        """Reads into `received` until quiet for QUIET_S; when the last byte came, or None."""
        last = None
        while select.select([self.fd], [], [], QUIET_S)[0]:
            try:
                received += os.read(self.fd, 65536)
            except OSError:
                break
            last = time.perf_counter()
        return last

    def settle(self):
        """Waits until the program has drawn all it draws before reading."""
        time.sleep(0.5)
        self.drain(bytearray())

    def stop(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def started(command, asks_first, directory):
    """The program, once it has drawn its first frame and waits for a key."""
    exe = command[-1]
    program = Program(command, directory)
    start = bytearray()
    if asks_first:
        if program.read_until(START_QUESTION, start) is None:
            program.stop()
            raise RuntimeError(f"{exe}: no start question")
        program.settle()
        os.write(program.fd, b"n\r")
    if program.read_until(KEY_HINT, start) is None:
        program.stop()
        raise RuntimeError(f"{exe}: no first frame")
    program.settle()
    return program


def one_round(command, asks_first, keys, samples, whole_frames=True):
    """Times `keys` arrows; a frame ends with the key hint where every frame
    is whole, else with the last byte before a pause."""
    exe = command[-1]
    with tempfile.TemporaryDirectory() as directory:
        program = started(command, asks_first, directory)
        try:
            for key in range(keys):
                received = bytearray()
                forks = forks_so_far()
                sent = time.perf_counter()
                os.write(program.fd, ARROWS[key % len(ARROWS)])
                if whole_frames:
                    framed = program.read_until(KEY_HINT, received)
                    program.drain(received)
                else:
                    framed = None
                    if select.select([program.fd], [], [], GIVE_UP_S)[0]:
                        framed = program.drain(received)
                if framed is None:
                    raise RuntimeError(f"{exe}: no frame after key {key + 1}")
                samples["us"].append((framed - sent) * 1e6)
                samples["bytes"].append(len(received))
                samples["forks"].append(forks_so_far() - forks)
        finally:
            program.stop()


def frames_for_quick_keys(command):
    """Frames drawn for LOSS_KEYS arrows sent LOSS_GAP_S apart."""
    with tempfile.TemporaryDirectory() as directory:
        program = started(command, True, directory)
        try:
            frames = 0
            last_byte = 0.0
            for key in range(LOSS_KEYS + 1):
                if key < LOSS_KEYS:
                    os.write(program.fd, ARROWS[key % len(ARROWS)])
                deadline = time.perf_counter() + (LOSS_GAP_S if key < LOSS_KEYS else 1.0)
                while (left := deadline - time.perf_counter()) > 0:
                    if select.select([program.fd], [], [], left)[0]:
                        os.read(program.fd, 65536)
                        now = time.perf_counter()
                        frames += now - last_byte >= FRAME_GAP_S
                        last_byte = now
            return frames
        finally:
            program.stop()


def summary(name, samples):
    us = sorted(samples["us"])
    return {
        "name": name,
        "median_us": statistics.median(us),
        "p90_us": us[int(0.9 * (len(us) - 1))],
        "bytes": statistics.median(samples["bytes"]),
        "forks_median": statistics.median(samples["forks"]),
        "forks_total": sum(samples["forks"]),
        "keys": len(us),
    }


def print_table(results):
    print(f"{'program':<34}{'keys':>6}{'median us':>12}{'p90 us':>10}"
          f"{'bytes/frame':>13}{'forks/key':>11}{'forks':>7}")
    for r in results:
        print(f"{r['name']:<34}{r['keys']:>6}{r['median_us']:>12.0f}{r['p90_us']:>10.0f}"
              f"{r['bytes']:>13.0f}{r['forks_median']:>11.1f}{r['forks_total']:>7}")


def new_samples():
    return {"us": [], "bytes": [], "forks": []}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vt_game")
    parser.add_argument("floor")
    parser.add_argument("classic_game")
    parser.add_argument("rows")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--keys", type=int, default=40)
    arguments = parser.parse_args()
    # Started by ROWS_EXE from a directory of its own.
    arguments.classic_game = os.path.abspath(arguments.classic_game)

    game, floor = new_samples(), new_samples()
    for _ in range(arguments.rounds):
        one_round([arguments.vt_game], True, arguments.keys, game)
        one_round([arguments.floor], False, arguments.keys, floor)
    g = summary(os.path.basename(arguments.vt_game), game)
    f = summary(os.path.basename(arguments.floor), floor)
    print("== terminal text")
    print_table([g, f])
    print(f"game / floor: time {g['median_us'] / f['median_us']:.2f} x, "
          f"bytes {g['bytes'] / f['bytes']:.2f} x")

    by_rows = {rows: new_samples() for rows in BUFFER_ROWS}
    for _ in range(arguments.rounds):
        for rows in BUFFER_ROWS:
            one_round([arguments.rows, str(rows), arguments.classic_game], True,
                      arguments.keys, by_rows[rows], whole_frames=False)
    results = [summary(f"{os.path.basename(arguments.classic_game)} {rows} lines",
                       by_rows[rows]) for rows in BUFFER_ROWS]
    print("== the classic console API")
    print_table(results)
    print(f"{BUFFER_ROWS[-1]} lines / {BUFFER_ROWS[0]} lines: time "
          f"{results[-1]['median_us'] / results[0]['median_us']:.2f} x")
    for rows in BUFFER_ROWS:
        frames = frames_for_quick_keys([arguments.rows, str(rows), arguments.classic_game])
        print(f"{rows} lines: {frames} frames for {LOSS_KEYS} keys sent "
              f"{LOSS_GAP_S * 1000:.0f} ms apart")


if __name__ == "__main__":
    sys.exit(main())
