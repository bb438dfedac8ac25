"""Pictures: the three ways Vorlix may turn one, the one wait for a turned screen, a test
picture that no turning maps onto itself, masks and the PNG files a failure leaves behind.
"""

import os
import sys
import time


def _restart_under_system_python():
    # Some machines put a Python without Pillow or python3-xlib first on PATH while the
    # system one has them; running the same command line again under the system
    # interpreter is kinder than failing on a missing import.
    candidate = "/usr/bin/python3"
    if os.environ.get("VORLIX_DESKTOP_REEXEC") or not os.path.exists(candidate):
        return
    if os.path.realpath(sys.executable) == os.path.realpath(candidate):
        return
    os.environ["VORLIX_DESKTOP_REEXEC"] = "1"
    sys.stdout.flush()
    sys.stderr.flush()
    os.execv(candidate, [candidate] + list(sys.orig_argv[1:]))


try:
    from PIL import Image, ImageChops, ImageDraw, ImageOps
    import Xlib  # noqa: F401  (the X side of the harness needs it; checked here, once)
except ImportError:
    _restart_under_system_python()
    raise

from processes import wait_until

ARTIFACTS = os.environ.get("VORLIX_E2E_ARTIFACTS") or os.path.join(
    "/tmp", "vorlix-e2e-artifacts")


def turnings(image):
    """The three ways Vorlix may turn a picture, by name."""
    return {
        "mirrored": ImageOps.mirror(image),
        "flipped": ImageOps.flip(image),
        "turned": image.transpose(Image.Transpose.ROTATE_180),
    }


def same_picture(a, b):
    return a.size == b.size and a.tobytes() == b.tobytes()


def differing_pixels(a, b):
    if a.size != b.size:
        return a.width * a.height
    diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
    return diff.histogram()[255]


def describe_mismatch(before, shown):
    parts = [f"unchanged: {differing_pixels(before, shown)} px differ"]
    for name, pic in turnings(before).items():
        parts.append(f"{name}: {differing_pixels(pic, shown)} px differ")
    return ", ".join(parts)


def save_artifacts(tag, **images):
    """Keep pictures of a failure where a person can look at them, as PNG files."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    paths = []
    for name, img in images.items():
        path = os.path.join(ARTIFACTS, f"{tag}-{name}.png")
        img.save(path)
        paths.append(path)
    return paths


def wait_turned(before, screenshot, still_running, tag="flip", what="the screen",
                timeout=20):
    """Wait until `screenshot()` shows one of the three turnings of `before`.

    `still_running()` is called before each look and raises when the program has
    ended.  Returns (the turning's name, the picture); fails with both pictures saved
    where a person can see them if the screen never shows an exact turning.
    """
    pictures = turnings(before)
    last = [None]

    def shown():
        still_running()
        last[0] = screenshot()
        for name, pic in pictures.items():
            if same_picture(pic, last[0]):
                return name
        return None
    try:
        name = wait_until(shown, timeout=timeout, interval=0.1,
                          what=f"{what} to show a turned picture")
    except TimeoutError:
        paths = save_artifacts(f"{tag}-{os.getpid()}-{time.monotonic_ns()}",
                               before=before, shown=last[0])
        raise AssertionError(
            f"{what} never showed an exact turning of the picture before the start ("
            + describe_mismatch(before, last[0]) + "); pictures: " + ", ".join(paths)
        ) from None
    return name, last[0]


def asymmetric_pattern(width, height, seed=0):
    """A picture no turning maps onto itself or onto another turning.

    A two-way gradient already tells every turning apart; the blocks and
    text make it obvious to a person looking at a failure picture too.
    """
    ramp = Image.linear_gradient("L")
    down = ramp.resize((width, height))
    across = ramp.rotate(90, expand=True).transpose(Image.Transpose.FLIP_LEFT_RIGHT).resize(
        (width, height))
    mixed = ImageChops.add(ImageChops.multiply(down, across), Image.new("L", (width, height), 40))
    img = Image.merge("RGB", (across, down, mixed))
    draw = ImageDraw.Draw(img)
    w, h = width, height
    blocks = [
        ((w * 5 // 100, h * 7 // 100, w * 22 // 100, h * 19 // 100), (230, 20, 20)),
        ((w * 61 // 100, h * 12 // 100, w * 70 // 100, h * 41 // 100), (20, 200, 40)),
        ((w * 30 // 100, h * 66 // 100, w * 47 // 100, h * 73 // 100), (250, 240, 30)),
        ((w * 83 // 100, h * 78 // 100, w * 97 // 100, h * 88 // 100), (30, 30, 220)),
    ]
    for i, (box, colour) in enumerate(blocks):
        shift = (seed * 13 + i * 7) % 11
        box = (box[0] + shift, box[1] + shift, box[2] + shift, box[3] + shift)
        draw.rectangle(box, fill=colour, outline=(255, 255, 255))
    draw.text((w * 8 // 100, h * 45 // 100), f"Vorlix test picture {seed}", fill=(0, 0, 0))
    draw.line((0, 0, w // 3, h - 1), fill=(255, 0, 255), width=3)
    return img


def check_asymmetric(test, picture):
    """Guard the test itself: a symmetric picture would prove nothing."""
    pics = {"unchanged": picture, **turnings(picture)}
    names = list(pics)
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            test.assertFalse(same_picture(pics[a], pics[b]),
                             f"test picture looks the same {a} and {b}")


def quantise_565(image):
    """Round a picture to what a 16-bit (5-6-5) screen can hold."""
    r, g, b = image.split()
    r = r.point(lambda v: v & 0xF8)
    g = g.point(lambda v: v & 0xFC)
    b = b.point(lambda v: v & 0xF8)
    return Image.merge("RGB", (r, g, b))


def mask_without(size, boxes):
    """A mask of `size` that keeps everything but the given boxes."""
    mask = Image.new("L", size, 255)
    for box in boxes:
        mask.paste(0, box)
    return mask


def largest_difference(a, b, mask=None):
    """The brightest pixel of the difference of two pictures (as grey), where `mask` keeps."""
    diff = ImageChops.difference(a, b).convert("L")
    if mask is not None:
        diff = ImageChops.multiply(diff, mask)
    return diff.getextrema()[1]
