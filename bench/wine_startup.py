"""How long vorlix.exe takes under Wine from spawn until the screen shows the turned
picture, beside a Windows program that does nothing but map one full-screen window.

One Wine shell desktop (Xvfb, Wine's explorer with its taskbar, a picture as the
wallpaper that no turning maps onto itself) at the given size. A run spawns Wine's loader
with the program and polls a few pixels of the X screen until they show one of the three
turnings of the wallpaper (vorlix.exe) or the baseline's one colour; the program is then
killed, as a task manager would, and the next run starts once every process of it (the
taskbar's guard too) has gone and the desktop looks as before. Runs of the programs take
turns, so that the machine's load falls on each alike. Several vorlix.exe files (a build
before and after a change) can be set side by side; each is given as a ratio to the
baseline.

    python3 bench/wine_startup.py [--runs 7] [--size 1920x1080] BUILD_DIR [VORLIX_EXE...]

BUILD_DIR is a Windows build (build-win32 or build-win64): its probe and baseline are
used, and its vorlix.exe when no other is named.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "e2e", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
import wine_desktop  # noqa: E402
from startup import Pixels, expected_pictures, ms  # noqa: E402
from vorlix_e2e import asymmetric_pattern  # noqa: E402

BASELINE_COLOUR = 0x123456  # fullscreen.cpp's brush, as the X server reads it


def run_once(d, px, exe, done, timeout=30.0):
    """Seconds from spawn until done(pixels) holds; the program is killed after."""
    start = time.perf_counter()
    proc = subprocess.Popen([d.loader, exe], env=d.wine_env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    covered = None
    while time.perf_counter() - start < timeout:
        if done(px):
            covered = time.perf_counter() - start
            break
        if proc.poll() is not None:
            break
        time.sleep(0.001)
    proc.kill()
    proc.wait()
    return covered


def wait_back(d, px, exe, points, as_is):
    """Every process of `exe` gone, the taskbar shown and the screen as before."""
    desktop.wait_until(lambda: not d.processes_running(exe), timeout=30,
                       what=f"every process of {os.path.basename(exe)} to end")
    desktop.wait_until(lambda: [px.get(x, y) for x, y in points] == as_is, timeout=30,
                       what="the desktop to look as before")
    if not d.windows().tray_visible:
        raise RuntimeError(f"the taskbar stayed hidden after {exe} was killed")
    time.sleep(0.3)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--size", default="1920x1080")
    ap.add_argument("build")
    ap.add_argument("vorlix", nargs="*")
    args = ap.parse_args()
    w, h = (int(v) for v in args.size.split("x"))
    build = os.path.abspath(args.build)
    probe = os.path.join(build, "tests", "e2e", "wine", "probe.exe")
    baseline = os.path.join(build, "bench", "win32", "fullscreen_baseline.exe")
    programs = [os.path.abspath(p) for p in args.vorlix] or [os.path.join(build, "vorlix.exe")]
    arch = "i686" if os.path.basename(build).endswith("32") else "x86_64"
    if arch == "i686" and not wine_desktop.runs_32bit_code():
        sys.exit("this machine cannot run 32-bit code: benchmark the x86_64 build")

    d = wine_desktop.WineDesktop(probe, w, h, arch=arch, wallpaper=asymmetric_pattern(w, h, seed=5))
    d.start()
    try:
        d.wait_still(timeout=30)
        px = Pixels(d.display)
        points, as_is, wanted = expected_pictures(px, w, h)
        for name, picture in wanted.items():
            if picture == as_is:
                raise RuntimeError(f"the probes cannot tell {name} from the unturned screen")

        def turned(p):
            return [p.get(x, y) for x, y in points] in wanted.values()

        def coloured(p):
            return all(p.get(x, y) == BASELINE_COLOUR for x, y in points)

        # One run of each first, unmeasured: Wine maps the files and fills its caches.
        for exe, done in [(baseline, coloured)] + [(p, turned) for p in programs]:
            run_once(d, px, exe, done)
            wait_back(d, px, exe, points, as_is)
        times = {exe: [] for exe in [baseline] + programs}
        for _ in range(args.runs):
            for exe, done in [(baseline, coloured)] + [(p, turned) for p in programs]:
                covered = run_once(d, px, exe, done)
                if covered is None:
                    raise RuntimeError(f"{exe} never covered the screen")
                times[exe].append(covered)
                wait_back(d, px, exe, points, as_is)
        px.close()
    finally:
        d.stop()

    print(f"\nUnder {d.loader}, {w} x {h}, {args.runs} runs, spawn -> covered (min / median)")
    base = times[baseline]
    print(f"  {'full-screen window only':40s} {ms(base)} ms")
    for exe in programs:
        t = times[exe]
        print(f"  {os.path.relpath(exe):40s} {ms(t)} ms   ratio {min(t) / min(base):5.2f} / "
              f"{statistics.median(t) / statistics.median(base):5.2f}")


if __name__ == "__main__":
    main()
