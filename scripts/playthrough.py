#!/usr/bin/env python3
"""Play Vorlix through once on a virtual desktop and keep screenshots.

    python3 scripts/playthrough.py OUTDIR [--vorlix PATH]

The pictures show what a person would see: the desktop before, the flipped
screen, the about box, the disclaimer (when the program has one) and the
desktop after the program ended.  The exit status is 0 when Vorlix itself
ended with status 0.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e", "harness"))

import desktop  # noqa: E402  (may restart this script under a Python with Pillow)
from desktop import wait_until  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 1024, 768

# Client coordinates of the about box's Disclaimer button, a little inside it.
DISCLAIMER_BUTTON = (160 + 30, 236 + 12)


def fake_desktop(width, height):
    """Something a person recognises at a glance, the right way up or not."""
    img = Image.new("RGB", (width, height))
    top, bottom = (36, 92, 150), (120, 170, 210)
    draw = ImageDraw.Draw(img)
    for y in range(height):
        t = y / (height - 1)
        draw.line((0, y, width, y), fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    # A sun in the top right and a green hill at the bottom left.
    draw.ellipse((width - 210, 40, width - 90, 160), fill=(250, 210, 60))
    draw.pieslice((-200, height - 300, width // 2 + 100, height + 300), 180, 360,
                  fill=(60, 150, 70))
    # A column of desktop icons down the left edge, each with its label.
    icons = [("Home", (230, 190, 90)), ("Documents", (200, 200, 210)),
             ("Trash", (150, 150, 150)), ("Vorlix", (210, 60, 60))]
    for i, (label, colour) in enumerate(icons):
        x, y = 24, 24 + i * 90
        draw.rounded_rectangle((x, y, x + 48, y + 48), radius=8, fill=colour,
                               outline=(255, 255, 255), width=2)
        draw.text((x, y + 54), label, fill=(255, 255, 255))
    # A window-like note so left and right, top and bottom are obvious.
    draw.rectangle((360, 140, 760, 380), fill=(245, 245, 235), outline=(40, 40, 40), width=2)
    draw.rectangle((360, 140, 760, 164), fill=(70, 90, 160))
    draw.text((370, 146), "Notes - Monday", fill=(255, 255, 255))
    for i, line in enumerate(["1. Buy milk", "2. Call Anna about the trip",
                              "3. Finish the report", "4. Do NOT click anything odd"]):
        draw.text((380, 190 + i * 28), line, fill=(20, 20, 20))
    draw.text((width - 260, height - 80), "This side up  ->", fill=(255, 255, 255))
    return img


def shoot(d, folder, name, saved):
    path = os.path.join(folder, name)
    d.wait_still(timeout=10).save(path)
    saved.append(path)


def find_visible(d, title):
    ids = [w for w in d.find_windows(name=f"^{title}$") if d.is_viewable(w)]
    return ids[0] if ids else None


def play(d, vorlix, folder):
    saved = []
    d.paint_root(fake_desktop(d.width, d.height))
    shoot(d, folder, "1-desktop.png", saved)

    prog = d.start_program([vorlix], name="vorlix")
    wait_until(lambda: find_visible(d, "frmMain"), timeout=15, what="the flip window")
    shoot(d, folder, "2-flipped.png", saved)

    mon = d.primary_monitor()
    d.click(*mon.centre)
    about = wait_until(lambda: find_visible(d, "About Vorlix"), timeout=10,
                       what="the about box")
    shoot(d, folder, "3-about.png", saved)

    info = d.window_info(about)
    d.click(info.x + DISCLAIMER_BUTTON[0], info.y + DISCLAIMER_BUTTON[1])
    try:
        dlg = wait_until(lambda: find_visible(d, "Disclaimer"), timeout=5,
                         what="the disclaimer")
    except TimeoutError:
        print("no Disclaimer window appeared; going on without it", file=sys.stderr)
    else:
        shoot(d, folder, "4-disclaimer.png", saved)
        d.key("Escape")
        wait_until(lambda: not d.is_viewable(dlg), timeout=5, what="the disclaimer to close")

    d.key("Escape")
    try:
        status = prog.wait(10)
    except TimeoutError:
        # The keyboard did not do it; try the about box's own close command.
        if d.is_viewable(about):
            d.wm_close(wid=about)
        status = prog.wait(10)
    shoot(d, folder, "5-after.png", saved)
    return status, saved, prog.stderr()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="where to put the screenshots (created if missing)")
    parser.add_argument("--vorlix", default=os.environ.get("VORLIX")
                        or os.path.join(REPO, "build", "vorlix"))
    args = parser.parse_args(argv)
    folder = os.path.abspath(args.folder)
    os.makedirs(folder, exist_ok=True)
    if not os.access(args.vorlix, os.X_OK):
        print(f"no vorlix executable at {args.vorlix}", file=sys.stderr)
        return 2

    with desktop.Desktop.xvfb(WIDTH, HEIGHT) as d:
        try:
            status, saved, stderr = play(d, args.vorlix, folder)
        except (TimeoutError, desktop.DesktopError) as e:
            path = os.path.join(folder, "failure.png")
            d.screenshot().save(path)
            print(f"playthrough stopped: {e}\nscreen at that moment: {path}", file=sys.stderr)
            return 1
    print(folder)
    for path in saved:
        print(path)
    if stderr.strip():
        print("vorlix wrote to stderr:\n" + stderr, file=sys.stderr)
    print(f"vorlix exit status: {status}")
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
