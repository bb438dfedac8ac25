"""How long Vorlix takes from spawn until the screen shows the turned picture, and the
peak resident memory of one whole run, beside `xwd -root` on the same server.

Each screen size gets one virtual desktop (Xvfb, openbox, tint2) with a picture on the
root window that no turning maps onto itself. A run spawns the program, polls a few
pixels until they show one of the three turnings of what the screen showed before,
clicks, closes the about box with Escape and follows the peak resident set (VmHWM,
which starts afresh at exec, unlike wait4's figure, which still holds the spawning
Python's own size) until the program has ended. Between those runs `xwd -root -silent > /dev/null` is
timed on the same server. A 640 x 480 desktop gives the memory the program needs
whatever the screen, so that the rest can be put per screen pixel.

    python3 bench/startup.py [--runs 7] [--sizes 640x480,1920x1080,3840x2160] [VORLIX ...]

Given several builds of the program, it runs them in turn on the same desktops, one run
of each after the other, and gives each one's figures as ratios to the first's.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "e2e", "harness"))

import desktop  # noqa: E402
import xwindows  # noqa: E402
from vorlix_e2e import asymmetric_pattern  # noqa: E402


class Pixels:
    """Reads single pixels of the root window, one round trip each, on a connection
    of its own."""

    def __init__(self, display):
        self.x = xwindows.XWindows(display)

    def get(self, x, y):
        return self.x.pixel(x, y)

    def close(self):
        self.x.close()


def turnings(w, h):
    return {
        "mirror": lambda x, y: (w - 1 - x, y),
        "flip": lambda x, y: (x, h - 1 - y),
        "turn": lambda x, y: (w - 1 - x, h - 1 - y),
    }


def probes(w, h):
    """Points spread over the screen, some in the panel's rows too."""
    fractions = [(0.13, 0.17), (0.71, 0.23), (0.37, 0.52), (0.89, 0.61), (0.21, 0.83), (0.55, 0.97), (0.03, 0.995)]
    return [(int(fx * (w - 1)), int(fy * (h - 1))) for fx, fy in fractions]


def expected_pictures(px, w, h):
    """For each turning, what the probes must read once the screen shows it."""
    points = probes(w, h)
    wanted = {}
    for name, where in turnings(w, h).items():
        wanted[name] = [px.get(*where(x, y)) for x, y in points]
    as_is = [px.get(x, y) for x, y in points]
    return points, as_is, wanted


def run_vorlix(d, px, vorlix, points, as_is, wanted, timeout=20.0):
    env = d.program_env()
    start = time.perf_counter()
    proc = subprocess.Popen([vorlix], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seen, covered, hwm = None, None, 0
    deadline = start + timeout
    while time.perf_counter() < deadline:
        now = [px.get(x, y) for x, y in points]
        for name, picture in wanted.items():
            if now == picture:
                seen = name
                break
        if seen:
            covered = time.perf_counter() - start
            break
        if proc.poll() is not None:
            break
        time.sleep(0.001)
    def peak_now():
        try:
            with open(f"/proc/{proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1]) * 1024
        except OSError:
            pass
        return 0
    peak = 0
    if seen:
        hwm = peak = peak_now()
        # The rest of a whole run: a click ends the flip, Escape closes the about box.
        time.sleep(0.2)
        d.run(["xdotool", "mousemove", str(d.width // 2), str(d.height // 2), "click", "1"])
        try:
            d.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "About Vorlix"], timeout=10)
        except subprocess.TimeoutExpired:
            pass
        time.sleep(0.1)
        d.run(["xdotool", "key", "Escape"])
    ended = False
    end = time.monotonic() + 10
    while time.monotonic() < end:
        # Read before reaping: once reaped, the process and its figures are gone.
        peak = max(peak, peak_now())
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            proc.returncode = status
            ended = True
            break
        time.sleep(0.01)
    if not ended:
        proc.kill()
        _, proc.returncode, _ = os.wait4(proc.pid, 0)
    err = proc.stderr.read().decode(errors="replace").strip()
    proc.stderr.close()
    # Wait for the desktop to look as it did, so the next run starts from the same screen.
    desktop.wait_until(lambda: [px.get(x, y) for x, y in points] == as_is, timeout=15,
                       what="the desktop to come back")
    time.sleep(0.3)
    if not seen:
        raise RuntimeError(f"the turned picture never showed; stderr: {err}")
    return covered, peak, hwm, seen


def run_xwd(d):
    start = time.perf_counter()
    proc = subprocess.Popen(["xwd", "-root", "-silent"], env=d.env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status
    return time.perf_counter() - start, usage.ru_maxrss * 1024


def ms(values):
    return f"{min(values) * 1000:7.1f} / {statistics.median(values) * 1000:7.1f}"


def mb(values):
    return f"{min(values) / 1e6:7.1f} / {statistics.median(values) / 1e6:7.1f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--sizes", default="640x480,1920x1080,3840x2160")
    ap.add_argument("vorlix", nargs="*")
    args = ap.parse_args()
    programs = args.vorlix or [os.environ.get("VORLIX", os.path.join(top, "build", "vorlix"))]
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]
    results = {}
    for w, h in sizes:
        with desktop.Desktop.xvfb(w, h) as d:
            d.paint_root(asymmetric_pattern(w, h, seed=5), timeout=60)
            d.wait_still(timeout=30)
            px = Pixels(d.display)
            points, as_is, wanted = expected_pictures(px, w, h)
            for name, picture in wanted.items():
                if picture == as_is:
                    raise RuntimeError(f"the probes cannot tell {name} from the unturned screen")
            xwd, xwd_peaks = [], []
            runs = {p: dict(covered=[], peaks=[], hwms=[], seen=[]) for p in programs}
            for i in range(args.runs):
                t, p = run_xwd(d)
                xwd.append(t)
                xwd_peaks.append(p)
                for program in programs:
                    c, peak, hwm, name = run_vorlix(d, px, program, points, as_is, wanted)
                    runs[program]["covered"].append(c)
                    runs[program]["peaks"].append(peak)
                    runs[program]["hwms"].append(hwm)
                    runs[program]["seen"].append(name)
            px.close()
        results[(w, h)] = runs[programs[0]]["peaks"]
        print(f"\n{w} x {h}, {args.runs} runs (min / median)")
        first = runs[programs[0]]
        for program in programs:
            r = runs[program]
            covered, peaks, hwms, seen = r["covered"], r["peaks"], r["hwms"], r["seen"]
            if len(programs) > 1:
                print(f"  {program}")
            print(f"  vorlix start -> covered  {ms(covered)} ms   turnings seen: {', '.join(seen)}")
            print(f"  ratio to xwd             {min(covered) / min(xwd):7.2f} / {statistics.median(covered) / statistics.median(xwd):7.2f}")
            print(f"  vorlix peak RSS, whole run {mb(peaks)} MB  (at covered: {mb(hwms)} MB)")
            if program != programs[0]:
                print(f"  start ratio to the first {min(covered) / min(first['covered']):7.3f} / "
                      f"{statistics.median(covered) / statistics.median(first['covered']):7.3f}")
                print(f"  peak ratio to the first  {min(peaks) / min(first['peaks']):7.3f} / "
                      f"{statistics.median(peaks) / statistics.median(first['peaks']):7.3f}")
        print(f"  xwd -root -silent        {ms(xwd)} ms")
        # wait4's figure for xwd still holds the spawning Python's size; it is an upper bound.
        print(f"  xwd peak RSS (wait4)     {mb(xwd_peaks)} MB")
        sys.stdout.flush()
    base = results.get((640, 480))
    if base:
        for (w, h), peaks in results.items():
            if (w, h) == (640, 480):
                continue
            extra = statistics.median(peaks) - statistics.median(base)
            print(f"{w} x {h}: peak above the 640 x 480 run {extra / 1e6:.1f} MB = {extra / (w * h):.2f} bytes per screen pixel")


if __name__ == "__main__":
    main()
