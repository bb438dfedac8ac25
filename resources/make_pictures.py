# Draws Vorlix's icon (vorlix.ico, vorlix.png, vorlix-SIZE.png) and the Marbrin logo (logo.bmp) into this folder.
"""Draw the pictures that Vorlix ships with.

The pictures are drawn here in code rather than kept only as binary blobs, so
that anyone can see how they were made and change them.  The script uses
nothing but the Python standard library and writes the same bytes on every
run, which keeps the generated files stable under version control.

Run it from anywhere:

    python3 resources/make_pictures.py

It writes vorlix.ico, vorlix.png, vorlix-48.png to vorlix-256.png and logo.bmp
next to itself.
"""

import math
import os
import sys
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------------------
# The icon: a monitor whose picture hangs upside down, with a turning arrow.
# ---------------------------------------------------------------------------

ICON_SIZE = 32

# Palette index 0 stays black because the icon format wants transparent
# pixels to be black in the colour image, so that masking leaves nothing.
TRANSPARENT = 0
OUTLINE = 1
BEZEL = 2
BEZEL_LIGHT = 3
SKY_DEEP = 4
SKY_PALE = 5
GRASS = 6
GRASS_DARK = 7
SUN = 8
ARROW = 9
ARROW_LIGHT = 10
STAND = 11
TRUNK = 12
LEAVES = 13

ICON_PALETTE = {
    OUTLINE: (0x1B, 0x21, 0x2C),
    BEZEL: (0x4A, 0x53, 0x62),
    BEZEL_LIGHT: (0x7C, 0x87, 0x98),
    SKY_DEEP: (0x2A, 0x68, 0xC8),
    SKY_PALE: (0x7D, 0xB4, 0xF2),
    GRASS: (0x4C, 0xB0, 0x4F),
    GRASS_DARK: (0x2E, 0x7D, 0x32),
    SUN: (0xFF, 0xD3, 0x3D),
    ARROW: (0xEC, 0x6A, 0x12),
    ARROW_LIGHT: (0xFF, 0xA7, 0x4D),
    STAND: (0x69, 0x72, 0x80),
    TRUNK: (0x8D, 0x5A, 0x2B),
    LEAVES: (0x1F, 0x8A, 0x3A),
}


def palette_rgb(index):
    """Colour of a palette entry; entries the icon does not use are black."""
    return ICON_PALETTE.get(index, (0, 0, 0))


def new_canvas(width, height, value):
    return [[value] * width for _ in range(height)]


def fill_rect(canvas, x0, y0, x1, y1, value):
    """Fill the rectangle whose corners x0,y0 and x1,y1 are both included."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            canvas[y][x] = value


def draw_icon():
    """Return the icon as rows of palette indices, top row first."""
    c = new_canvas(ICON_SIZE, ICON_SIZE, TRANSPARENT)

    # The monitor's case: a dark outline, a grey bezel lit along its top.
    left, top, right, bottom = 1, 6, 26, 24
    fill_rect(c, left, top, right, bottom, OUTLINE)
    fill_rect(c, left + 1, top + 1, right - 1, bottom - 1, BEZEL)
    fill_rect(c, left + 1, top + 1, right - 1, top + 1, BEZEL_LIGHT)
    # Knock the outer corners off so the case looks rounded.
    for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
        c[y][x] = TRANSPARENT

    # The screen shows a little landscape turned over: grass at the top,
    # the sky below it and the sun near the bottom edge.
    sx0, sy0, sx1, sy1 = left + 2, top + 2, right - 2, bottom - 3
    for y in range(sy0, sy1 + 1):
        for x in range(sx0, sx1 + 1):
            # The sky grows paler towards the horizon, which is now above.
            c[y][x] = SKY_PALE if y <= sy0 + 6 else SKY_DEEP
    for x in range(sx0, sx1 + 1):
        # A gentle hill whose crest points downwards.
        hill = 3 + int(round(1.6 * math.sin((x - sx0) * 0.33 + 0.4)))
        for y in range(sy0, sy0 + hill + 1):
            c[y][x] = GRASS
        c[sy0 + hill][x] = GRASS_DARK
    # A tree hanging from the hill: trunk first, then the crown below it.
    tree_x = sx0 + 5
    fill_rect(c, tree_x, sy0 + 4, tree_x, sy0 + 6, TRUNK)
    fill_rect(c, tree_x - 1, sy0 + 7, tree_x + 1, sy0 + 9, LEAVES)
    c[sy0 + 10][tree_x] = LEAVES
    c[sy0 + 7][tree_x - 2] = LEAVES
    c[sy0 + 7][tree_x + 2] = LEAVES
    c[sy0 + 8][tree_x - 2] = LEAVES
    c[sy0 + 8][tree_x + 2] = LEAVES
    # The sun, low on the screen where the ground ought to be.
    sun_cx, sun_cy = sx0 + 13.5, sy1 - 1.5
    for y in range(sy0, sy1 + 1):
        for x in range(sx0, sx1 + 1):
            if (x + 0.5 - sun_cx) ** 2 + (y + 0.5 - sun_cy) ** 2 <= 2.6 ** 2:
                c[y][x] = SUN

    # The stand: a short neck and a wide foot under the case.
    fill_rect(c, 11, bottom + 1, 16, bottom + 3, OUTLINE)
    fill_rect(c, 12, bottom + 1, 15, bottom + 2, STAND)
    fill_rect(c, 7, bottom + 3, 20, bottom + 5, OUTLINE)
    fill_rect(c, 8, bottom + 4, 19, bottom + 4, STAND)
    c[bottom + 3][7] = TRANSPARENT
    c[bottom + 3][20] = TRANSPARENT

    # The turning arrow in the upper right corner.  It is drawn on a scratch
    # layer first so that it can be given an outline of its own, which keeps
    # it readable where it overlaps the monitor.
    arrow = new_canvas(ICON_SIZE, ICON_SIZE, None)
    cx, cy = 22.0, 7.0
    r_in, r_out = 3.6, 5.6
    for y in range(ICON_SIZE):
        for x in range(ICON_SIZE):
            dx, dy = x + 0.5 - cx, cy - (y + 0.5)
            dist = math.hypot(dx, dy)
            angle = math.degrees(math.atan2(dy, dx))
            # The band starts a little below the left of the circle and runs
            # clockwise over the top to the right, where the head takes over.
            if r_in <= dist <= r_out and (angle >= 0 or angle <= -160):
                lit = dist > (r_in + r_out) / 2 and 95 < angle < 160
                arrow[y][x] = ARROW_LIGHT if lit else ARROW
    # The head points straight down from the right end of the band.  It is
    # laid out row by row so that its edges come out as clean steps.
    head_x, head_y = int(cx + (r_in + r_out) / 2), int(cy)
    for k in range(4):
        for x in range(head_x - 4 + k, head_x + 4 - k):
            arrow[head_y + k][x] = ARROW
    for y in range(ICON_SIZE):
        for x in range(ICON_SIZE):
            if arrow[y][x] is not None:
                continue
            for ny in range(y - 1, y + 2):
                for nx in range(x - 1, x + 2):
                    if 0 <= nx < ICON_SIZE and 0 <= ny < ICON_SIZE and arrow[ny][nx] not in (None, OUTLINE):
                        arrow[y][x] = OUTLINE
    for y in range(ICON_SIZE):
        for x in range(ICON_SIZE):
            if arrow[y][x] is not None:
                c[y][x] = arrow[y][x]
    return c


def dib_8bit(pixels):
    """A 256-colour icon image (header, palette, colours, mask) from rows of palette indices."""
    size = len(pixels)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in map(palette_rgb, range(256)))
    # Both the colour image and the mask are stored bottom row first.
    xor = b"".join(bytes(row) for row in reversed(pixels))
    mask = mask_bytes([[v == TRANSPARENT for v in row] for row in pixels])
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    return header + palette + xor + mask


def dib_32bit(rgba_rows):
    """A true-colour icon image with its alpha channel, and the mask older systems read."""
    size = len(rgba_rows)
    xor = b"".join(bytes(c for r, g, b, a in row for c in (b, g, r, a)) for row in reversed(rgba_rows))
    mask = mask_bytes([[p[3] < 128 for p in row] for row in rgba_rows])
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


def mask_bytes(clear_rows):
    """The 1-bit mask of an icon image, bottom row first: set where the picture is clear."""
    stride = ((len(clear_rows[0]) + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(clear_rows):
        bits = bytearray(stride)
        for x, clear in enumerate(row):
            if clear:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return bytes(mask)


def ico_bytes(images):
    """Pack (size, bits per pixel, image bytes) as a Windows .ico file, in the order given."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, depth, image in images:
        # A width or height of 256 is written as 0; a 256-colour image counts its palette.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0 if depth > 8 else 256 % 256, 0, 1, depth,
                           len(image), offset)
        offset += len(image)
    return out + b"".join(image for _, _, image in images)


def ico_images(icon):
    """The Windows icon group: the hand-placed 32 x 32 image first, since the program and
    older systems take the first image; then 16 and 48 in true colour, and 256 as PNG."""
    images = [(ICON_SIZE, 8, dib_8bit(icon))]
    for size in ICO_EXTRA_SIZES:
        rows = draw_icon_smooth(size)
        if size == 256:
            images.append((size, 32, png_bytes(size, size, rows)))
        else:
            images.append((size, 32, dib_32bit(rows)))
    return images


def png_bytes(width, height, rgba_rows):
    """Pack rows of (r, g, b, a) tuples as an 8-bit RGBA PNG."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)  # No filter: the picture is tiny and compresses well as it is.
        for pixel in row:
            raw += bytes(pixel)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def icon_rgba(pixels):
    return [[(0, 0, 0, 0) if v == TRANSPARENT else palette_rgb(v) + (255,) for v in row] for row in pixels]


# ---------------------------------------------------------------------------
# The icon at other sizes: the same drawing as shapes, so that it stays smooth.
# ---------------------------------------------------------------------------

# The sizes desktops and Explorer ask for besides the hand-placed 32 x 32 one.
HICOLOR_SIZES = (48, 64, 128, 256)
ICO_EXTRA_SIZES = (16, 48, 256)


def sd_box(px, py, x0, y0, x1, y1, radius=0.0):
    """Signed distance from a point to a box with rounded corners (negative inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def sd_ellipse(px, py, cx, cy, rx, ry):
    """Roughly the signed distance to an ellipse; exact enough for its rim's shading."""
    return (math.hypot((px - cx) / rx, (py - cy) / ry) - 1.0) * min(rx, ry)


def sd_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def sd_triangle(px, py, a, b, c):
    """Signed distance to a triangle whose corners are given clockwise on screen."""
    d = min(sd_segment(px, py, *a, *b), sd_segment(px, py, *b, *c), sd_segment(px, py, *c, *a))
    inside = all((q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]) >= 0
                 for p, q in ((a, b), (b, c), (c, a)))
    return -d if inside else d


# The turning arrow of draw_icon: a band round (22, 7) from -160 degrees over the top to 0,
# and a head pointing down from its right end.
ARROW_CENTRE = (22.0, 7.0)
ARROW_RADII = (3.6, 5.6)


def sd_arrow_band(px, py):
    cx, cy = ARROW_CENTRE
    r_in, r_out = ARROW_RADII
    dx, dy = px - cx, cy - py
    angle = math.degrees(math.atan2(dy, dx))
    if angle >= 0 or angle <= -160:
        return abs(math.hypot(dx, dy) - (r_in + r_out) / 2) - (r_out - r_in) / 2
    ends = []
    for a in (0.0, -160.0):
        ux, uy = math.cos(math.radians(a)), -math.sin(math.radians(a))
        ends.append(sd_segment(px, py, cx + r_in * ux, cy + r_in * uy, cx + r_out * ux, cy + r_out * uy))
    return min(ends)


def sd_arrow(px, py):
    head = sd_triangle(px, py, (22.0, 7.0), (30.0, 7.0), (26.0, 11.0))
    return min(sd_arrow_band(px, py), head)


def icon_layers(px, py):
    """The icon's shapes at a point of the 32-unit drawing, back to front: (distance, colour)."""
    rgb = palette_rgb
    # The screen's picture is clipped to the screen, so its shapes are measured against it too.
    screen = sd_box(px, py, 3, 8, 25, 22)
    t = max(0.0, min(1.0, (py - 12.0) / 7.0))
    sky = mix(rgb(SKY_PALE), rgb(SKY_DEEP), t)
    hill = 8.0 + 3 + 1.6 * math.sin((px - 3) * 0.33 + 0.4)
    layers = [
        (sd_box(px, py, 1, 6, 27, 25, 1.4), rgb(OUTLINE)),
        (sd_box(px, py, 2, 7, 26, 24, 0.6), rgb(BEZEL)),
        (sd_box(px, py, 2, 7, 26, 8, 0.6), rgb(BEZEL_LIGHT)),
        (screen, sky),
        (max(screen, py - (hill + 1.0)), rgb(GRASS)),
        (max(screen, abs(py - (hill + 0.6)) - 0.4), rgb(GRASS_DARK)),
        (max(screen, sd_box(px, py, 8, 12, 9, 15.2)), rgb(TRUNK)),
        (max(screen, sd_ellipse(px, py, 8.5, 16.8, 2.6, 2.3)), rgb(LEAVES)),
        (max(screen, math.hypot(px - 16.5, py - 20.5) - 2.6), rgb(SUN)),
        (sd_box(px, py, 11, 25, 17, 28), rgb(OUTLINE)),
        (sd_box(px, py, 12, 25, 16, 27), rgb(STAND)),
        (sd_box(px, py, 7, 27, 21, 30, 0.8), rgb(OUTLINE)),
        (sd_box(px, py, 8, 28, 20, 29, 0.4), rgb(STAND)),
    ]
    arrow = sd_arrow(px, py)
    cx, cy = ARROW_CENTRE
    r_mid = sum(ARROW_RADII) / 2
    angle = math.degrees(math.atan2(cy - py, px - cx))
    lit = max(arrow, r_mid - math.hypot(px - cx, py - cy), 95 - angle, angle - 160)
    layers += [(arrow - 1.0, rgb(OUTLINE)), (arrow, rgb(ARROW)), (lit, rgb(ARROW_LIGHT))]
    return layers


def draw_icon_smooth(size):
    """The icon at `size` pixels square as rows of (r, g, b, a), edges shaded by coverage."""
    unit = 32.0 / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = (x + 0.5) * unit, (y + 0.5) * unit
            r = g = b = a = 0.0
            for distance, colour in icon_layers(px, py):
                # The share of the pixel the shape covers, from its distance in pixels.
                cover = max(0.0, min(1.0, 0.5 - distance / unit))
                if cover:
                    # Premultiplied "over": the shape on top of what lies below it.
                    r, g, b = (colour[0] * cover + r * (1 - cover), colour[1] * cover + g * (1 - cover),
                               colour[2] * cover + b * (1 - cover))
                    a = cover + a * (1 - cover)
            if a > 0:
                row.append((int(round(r / a)), int(round(g / a)), int(round(b / a)), int(round(a * 255))))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------
# The maker's logo: a marble with a swirl, and the name in a blocky type.
# ---------------------------------------------------------------------------

LOGO_WIDTH, LOGO_HEIGHT = 125, 72
PAPER = (0xF6, 0xF3, 0xEC)
INK = (0x1D, 0x2B, 0x45)
ACCENT = (0xE0, 0x6A, 0x1B)
SUBTLE = (0x5E, 0x68, 0x78)

# The name is set in a bold face drawn for this logo: eleven rows high with
# two-pixel strokes so that it stays crisp at its real size.
BIG_GLYPHS = {
    "M": [
        "##...##",
        "###.###",
        "#######",
        "##.#.##",
        "##.#.##",
        "##...##",
        "##...##",
        "##...##",
        "##...##",
        "##...##",
        "##...##",
    ],
    "A": [
        ".#####.",
        "#######",
        "##...##",
        "##...##",
        "##...##",
        "#######",
        "#######",
        "##...##",
        "##...##",
        "##...##",
        "##...##",
    ],
    "R": [
        "######.",
        "#######",
        "##...##",
        "##...##",
        "##...##",
        "#######",
        "######.",
        "##..##.",
        "##...##",
        "##...##",
        "##...##",
    ],
    "B": [
        "######.",
        "#######",
        "##...##",
        "##...##",
        "######.",
        "######.",
        "##...##",
        "##...##",
        "##...##",
        "#######",
        "######.",
    ],
    "I": ["##"] * 11,
    "N": [
        "##...##",
        "###..##",
        "###..##",
        "####.##",
        "##.#.##",
        "##.#.##",
        "##.#.##",
        "##.####",
        "##..###",
        "##..###",
        "##...##",
    ],
}

# A small face for the line under the name, five rows high.
SMALL_GLYPHS = {
    "S": [".##", "#..", ".#.", "..#", "##."],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."],
    "F": ["###", "#..", "##.", "#..", "#.."],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "W": ["#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "E": ["###", "#..", "##.", "#..", "###"],
    "I": ["#", "#", "#", "#", "#"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
    "C": [".##", "#..", "#..", "#..", ".##"],
    ",": [".", ".", ".", "#", "#"],
    ".": [".", ".", ".", ".", "#"],
    " ": ["..", "..", "..", "..", ".."],
}


def text_width(text, glyphs, spacing):
    return sum(len(glyphs[ch][0]) for ch in text) + spacing * (len(text) - 1)


def draw_text(image, x, y, text, glyphs, spacing, colour):
    for ch in text:
        glyph = glyphs[ch]
        for gy, line in enumerate(glyph):
            for gx, cell in enumerate(line):
                if cell == "#":
                    image[y + gy][x + gx] = colour
        x += len(glyph[0]) + spacing
    return x


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def marble_colour(u, v):
    """Colour of the marble at u, v (both -1..1, v pointing down), or None off it."""
    r2 = u * u + v * v
    if r2 > 1.0:
        return None
    w = math.sqrt(1.0 - r2)
    # A deep blue glass body, lit from the upper left.
    light = max(0.0, (-0.45 * u - 0.55 * v + 0.70 * w))
    body = mix((0x12, 0x2A, 0x5C), (0x3C, 0x7E, 0xD6), light)
    # A swirl of orange runs through it, curving with the surface so that
    # the marble looks round rather than flat.
    swirl = v - 0.42 * math.sin(2.6 * u + 0.5) + 0.15 * u
    if abs(swirl) < 0.16:
        body = mix((0xB8, 0x4A, 0x0E), (0xFF, 0x9A, 0x3C), light)
    elif abs(swirl - 0.42) < 0.07:
        body = mix((0x8C, 0xB8, 0xE8), (0xE4, 0xF0, 0xFF), light)
    # A soft highlight where the light strikes it.
    shine = math.exp(-((u + 0.38) ** 2 + (v + 0.42) ** 2) / 0.03)
    return mix(body, (255, 255, 255), min(1.0, shine * 0.9))


def draw_logo():
    """Return the logo as rows of (r, g, b) tuples, top row first."""
    image = [[PAPER] * LOGO_WIDTH for _ in range(LOGO_HEIGHT)]

    # The marble, drawn with four by four samples per pixel to smooth its rim.
    cx, cy, radius = 29.0, 35.0, 22.0
    samples = 4
    for y in range(LOGO_HEIGHT):
        for x in range(LOGO_WIDTH):
            if abs(x + 0.5 - cx) > radius + 4 or abs(y + 0.5 - cy) > radius + 6:
                continue
            total = [0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    px = x + (sx + 0.5) / samples
                    py = y + (sy + 0.5) / samples
                    colour = marble_colour((px - cx) / radius, (py - cy) / radius)
                    if colour is None:
                        # A faint shadow on the paper below and right of it.
                        d = math.hypot((px - cx - 2.0) / (radius + 1.5), (py - cy - 3.0) / (radius * 0.98))
                        shade = max(0.0, min(1.0, (1.08 - d) / 0.12)) * 0.18
                        colour = mix(image[y][x], (0x40, 0x38, 0x30), shade)
                    for i in range(3):
                        total[i] += colour[i]
            image[y][x] = tuple(t / (samples * samples) for t in total)

    # The name, a thin accent rule and the rest of the company's name.
    name = "MARBRIN"
    name_x, name_y = 60, 22
    draw_text(image, name_x, name_y, name, BIG_GLYPHS, 2, INK)
    name_w = text_width(name, BIG_GLYPHS, 2)
    fill_rect_rgb(image, name_x, name_y + 14, name_x + name_w - 1, name_y + 15, ACCENT)
    tagline = "SOFTWARE, INC."
    draw_text(image, name_x, name_y + 19, tagline, SMALL_GLYPHS, 1, SUBTLE)

    return [[tuple(int(round(c)) for c in pixel) for pixel in row] for row in image]


def fill_rect_rgb(image, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            image[y][x] = colour


def bmp_bytes(rows):
    """Pack rows of (r, g, b) tuples as a 24-bit, bottom-up Windows bitmap."""
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + bytes(pixels)


def write(name, data, folder=HERE):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (name, len(data)))


def main():
    # The pictures go beside this script, or into the folder named on the command line
    # (the build uses that to check that the committed pictures are this script's).
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    icon = draw_icon()
    write("vorlix.ico", ico_bytes(ico_images(icon)), folder)
    write("vorlix.png", png_bytes(ICON_SIZE, ICON_SIZE, icon_rgba(icon)), folder)
    for size in HICOLOR_SIZES:
        write("vorlix-%d.png" % size, png_bytes(size, size, draw_icon_smooth(size)), folder)
    write("logo.bmp", bmp_bytes(draw_logo()), folder)


if __name__ == "__main__":
    main()
