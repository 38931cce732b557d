#!/usr/bin/python3
"""Draws the player window's images into this folder.

    python3 assets/draw_assets.py      (needs Debian's python3-pil and fonts-dejavu-core)

The skin is the 849 x 290 panel the controls sit on; the close image, the three button faces
and the three indicators are drawn to match it. Everything is drawn four times larger and
scaled down, which gives clean anti-aliased edges. The two PNG files are written
Adam7-interlaced by the small writer at the end (the imaging library writes only plain PNG).

The places below follow the window's layout: the buttons' keys at (105, 12), (201, 12) and
(295, 12); the channel level bars at x = 405 + 15 c, y 65..135; the master bars at x 740 and
770, y 60..160; the volume bar at (680, 55) 50 x 105; the close image at (759, 35); the time
labels on RGB(41, 46, 49) at y 164; the activity line at y 192 and the seek bar at (105, 203)
560 x 20 inside the groove.
"""

import os
import struct
import zlib

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 4
WIDTH, HEIGHT = 849, 290

# The label background: the groove is painted in exactly this colour where the labels sit.
DISPLAY = (41, 46, 49)
WELL = (27, 30, 33)  # recesses: behind the keys, the meters
INK = (38, 42, 46)  # symbols on the white keys
ACCENT = (110, 215, 255)  # the colour of the seek bar's fill
AMBER = (232, 200, 70)
RED = (250, 84, 64)

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


def font(name, size):
    return ImageFont.truetype(FONT_DIR + name, size * SCALE)


def s(*values):
    """Scales coordinates to the drawing resolution."""
    return [v * SCALE for v in values]


def vertical_gradient(size, stops):
    """An RGBA image of `size` filled top to bottom through the (position, colour) stops."""
    w, h = size
    column = Image.new("RGBA", (1, h))
    for y in range(h):
        t = y / max(1, h - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                u = (t - p0) / (p1 - p0) if p1 > p0 else 0.0
                column.putpixel((0, y), tuple(round(a + (b - a) * u) for a, b in zip(c0, c1)) + (255,))
                break
    return column.resize((w, h))


def rounded_mask(size, box, radius):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=radius, fill=255)
    return mask


def paste_gradient(canvas, box, radius, stops):
    """Fills a rounded box of the canvas with a vertical gradient."""
    x0, y0, x1, y1 = box
    gradient = vertical_gradient((x1 - x0, y1 - y0), stops)
    mask = rounded_mask((x1 - x0, y1 - y0), (0, 0, x1 - x0 - 1, y1 - y0 - 1), radius)
    canvas.paste(gradient, (x0, y0), mask)


def recess(canvas, box, radius, fill):
    """A box sunk into the panel: dark fill, a shadow along its top, a light lip below."""
    draw = ImageDraw.Draw(canvas)
    x0, y0, x1, y1 = box
    draw.rounded_rectangle((x0, y0 + SCALE, x1, y1 + SCALE), radius=radius, fill=(92, 98, 104, 255))
    draw.rounded_rectangle(box, radius=radius, fill=(12, 14, 16, 255))
    draw.rounded_rectangle((x0 + SCALE, y0 + 2 * SCALE, x1 - SCALE, y1 - SCALE), radius=radius,
                           fill=fill + (255,))


def white_key(canvas, box, radius):
    """One of the white keys the buttons sit on."""
    draw = ImageDraw.Draw(canvas)
    x0, y0, x1, y1 = box
    draw.rounded_rectangle((x0, y0 + SCALE, x1, y1 + 2 * SCALE), radius=radius, fill=(8, 9, 10, 255))
    draw.rounded_rectangle(box, radius=radius, fill=(150, 156, 162, 255))
    paste_gradient(canvas, (x0 + SCALE, y0 + SCALE, x1 - SCALE + 1, y1 - SCALE + 1), radius - SCALE,
                   [(0.0, (252, 252, 253)), (0.55, (236, 238, 240)), (1.0, (206, 210, 214))])


def screw(draw, cx, cy):
    r = 4 * SCALE
    draw.ellipse((cx - r, cy - r + SCALE, cx + r, cy + r + SCALE), fill=(96, 102, 108, 255))
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(18, 20, 22, 255))
    draw.ellipse((cx - r + SCALE, cy - r + SCALE, cx + r - SCALE, cy + r - SCALE), fill=(118, 124, 130, 255))
    draw.line((cx - 2 * SCALE, cy + 2 * SCALE, cx + 2 * SCALE, cy - 2 * SCALE), fill=(40, 44, 48, 255),
              width=SCALE)


def draw_skin():
    size = (WIDTH * SCALE, HEIGHT * SCALE)
    skin = Image.new("RGBA", size, (0, 0, 0, 0))
    left, top, right, bottom = 44, 2, 838, 287

    # A soft shadow under the panel, inside the window, so the panel lifts off the desktop.
    shadow = Image.new("L", size, 0)
    ImageDraw.Draw(shadow).rounded_rectangle(s(left + 2, top + 3, right - 2, bottom), radius=22 * SCALE,
                                             fill=110)
    shadow = shadow.filter(ImageFilter.GaussianBlur(2 * SCALE))
    skin.paste(Image.new("RGBA", size, (0, 0, 0, 255)), (0, 0), shadow)

    # The body: dark brushed metal, its rim catching the light at the top.
    paste_gradient(skin, s(left, top, right, bottom), 22 * SCALE,
                   [(0.0, (14, 16, 18)), (1.0, (14, 16, 18))])
    paste_gradient(skin, s(left + 1, top + 1, right - 1, bottom - 1), 21 * SCALE,
                   [(0.0, (112, 118, 124)), (0.02, (70, 76, 82)), (0.5, (44, 49, 54)), (1.0, (36, 40, 44))])
    paste_gradient(skin, s(left + 2, top + 2, right - 2, bottom - 2), 20 * SCALE,
                   [(0.0, (68, 74, 80)), (0.55, (44, 49, 54)), (1.0, (38, 42, 46))])
    draw = ImageDraw.Draw(skin)

    # The light lower face.
    face_top = 239
    paste_gradient(skin, s(left + 2, face_top - 20, right - 2, bottom - 2), 20 * SCALE,
                   [(0.0, (220, 223, 226)), (1.0, (174, 179, 184))])
    paste_gradient(skin, s(left + 2, face_top - 20, right - 2, face_top + 12), 0,
                   [(0.0, (44, 49, 54)), (1.0, (40, 45, 50))])
    draw.line(s(left + 2, face_top, right - 2, face_top), fill=(246, 247, 248, 255), width=SCALE)
    paste_gradient(skin, s(left + 3, face_top + 1, right - 3, face_top + 12), 0,
                   [(0.0, (222, 225, 228)), (1.0, (214, 217, 220))])

    # The groove across the middle: time labels, title, activity line and seek bar.
    recess(skin, s(56, 160, 827, 235), 9 * SCALE, DISPLAY)
    # The labels' own background colour, flat, so that they melt into it.
    draw.rounded_rectangle(s(58, 163, 825, 233), radius=8 * SCALE, fill=DISPLAY + (255,))

    # The well behind the three keys, and the keys themselves.
    recess(skin, s(97, 5, 361, 76), 10 * SCALE, WELL)
    for x, w in ((105, 57), (201, 55), (295, 57)):
        white_key(skin, s(x, 12, x + w - 1, 68), 6 * SCALE)

    # The channel meters' window, with the channel numbers under the bars.
    recess(skin, s(397, 57, 648, 153), 6 * SCALE, WELL)
    small = font("DejaVuSansCondensed.ttf", 8)
    for c in range(16):
        cx = (410 + 15 * c) * SCALE
        draw.text((cx, 144 * SCALE), str(c + 1), font=small, fill=(150, 156, 162, 255), anchor="mm")

    # The master meters' frame.
    recess(skin, s(734, 55, 801, 159), 6 * SCALE, WELL)

    # The fader scale beside the volume bar: eleven marks, 100 at the top.
    for i in range(11):
        y = 62 + i * (152 - 62) / 10
        length = 6 if i % 5 == 0 else 3
        for x0 in (694 - length, 716):
            draw.line(s(x0, y, x0 + length, y), fill=(150, 156, 162, 255), width=SCALE)

    # Screws in the corners of the dark part.
    for cx, cy in ((66, 24), (66, 140), (822, 74), (822, 140)):
        screw(draw, cx * SCALE, cy * SCALE)

    # The name, engraved in the lower face, and a speaker grille at the right.
    mark = font("DejaVuSans-Bold.ttf", 26)
    draw.text((72 * SCALE, 265 * SCALE + SCALE), "qlt", font=mark, fill=(250, 251, 252, 255), anchor="lm")
    draw.text((72 * SCALE, 265 * SCALE), "qlt", font=mark, fill=(70, 75, 80, 255), anchor="lm")
    caption = font("DejaVuSansCondensed.ttf", 10)
    draw.text((128 * SCALE, 266 * SCALE + SCALE), "SYNTHESIZER MODULE PLAYER  ·  16 CHANNELS  ·  44.1 kHz",
              font=caption, fill=(250, 251, 252, 255), anchor="lm")
    draw.text((128 * SCALE, 266 * SCALE), "SYNTHESIZER MODULE PLAYER  ·  16 CHANNELS  ·  44.1 kHz",
              font=caption, fill=(92, 98, 104, 255), anchor="lm")
    for row in range(4):
        for col in range(22):
            cx = (640 + col * 8 + (4 if row % 2 else 0)) * SCALE
            cy = (254 + row * 7) * SCALE
            r = int(1.6 * SCALE)
            draw.ellipse((cx - r, cy - r + SCALE // 2, cx + r, cy + r + SCALE // 2), fill=(246, 247, 248, 255))
            draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(92, 98, 104, 255))

    return skin.resize((WIDTH, HEIGHT), Image.LANCZOS)


def draw_close():
    w, h = 47, 18
    image = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle(s(0, 1, w - 1, h - 1), radius=5 * SCALE, fill=(10, 11, 12, 255))
    draw.rounded_rectangle(s(0, 0, w - 1, h - 2), radius=5 * SCALE, fill=(70, 75, 80, 255))
    paste_gradient(image, s(1, 1, w - 1, h - 2), 4 * SCALE,
                   [(0.0, (196, 200, 204)), (1.0, (132, 138, 144))])
    cx, cy, r = w / 2 * SCALE, (h - 2) / 2 * SCALE + SCALE / 2, 3.6 * SCALE
    for dx in (-1, 1):
        draw.line((cx - r, cy - dx * r, cx + r, cy + dx * r), fill=(34, 38, 42, 255), width=int(1.6 * SCALE))
    return image.resize((w, h), Image.LANCZOS)


def draw_button(w, h, symbol):
    """A white key of w x h; the corners show the well's colour, as the skin behind them."""
    image = Image.new("RGBA", (w * SCALE, h * SCALE), WELL + (255,))
    white_key(image, s(0, 0, w - 1, h - 1), 6 * SCALE)
    draw = ImageDraw.Draw(image)
    cx, cy = w / 2 * SCALE, h / 2 * SCALE
    if symbol == "open":
        # A play triangle above a small folder.
        draw.polygon([(cx - 8 * SCALE, cy - 16 * SCALE), (cx + 10 * SCALE, cy - 6 * SCALE),
                      (cx - 8 * SCALE, cy + 4 * SCALE)], fill=INK + (255,))
        fx, fy = cx - 8 * SCALE, cy + 9 * SCALE
        draw.rounded_rectangle((fx, fy, fx + 7 * SCALE, fy + 4 * SCALE), radius=SCALE, fill=INK + (255,))
        draw.rounded_rectangle((fx, fy + 2 * SCALE, fx + 16 * SCALE, fy + 12 * SCALE), radius=SCALE,
                               fill=INK + (255,))
    elif symbol == "pause":
        for x in (cx - 9 * SCALE, cx + 3 * SCALE):
            draw.rounded_rectangle((x, cy - 11 * SCALE, x + 6 * SCALE, cy + 11 * SCALE), radius=SCALE,
                                   fill=INK + (255,))
    elif symbol == "stop":
        draw.rounded_rectangle((cx - 10 * SCALE, cy - 10 * SCALE, cx + 10 * SCALE, cy + 10 * SCALE),
                               radius=2 * SCALE, fill=INK + (255,))
    return image.resize((w, h), Image.LANCZOS).convert("RGB")


def draw_indicator(w, h, symbol):
    """A small lit symbol on the labels' background."""
    image = Image.new("RGB", (w * SCALE, h * SCALE), DISPLAY)
    draw = ImageDraw.Draw(image)
    if symbol == "play":
        draw.polygon([(0, 0), (w * SCALE - 1, h * SCALE / 2), (0, h * SCALE - 1)], fill=ACCENT)
    elif symbol == "pause":
        draw.rectangle((0, 0, 2 * SCALE - 1, h * SCALE - 1), fill=AMBER)
        draw.rectangle((4 * SCALE, 0, w * SCALE - 1, h * SCALE - 1), fill=AMBER)
    elif symbol == "stop":
        draw.rectangle((0, SCALE // 2, w * SCALE - 1, h * SCALE - 1 - SCALE // 2), fill=RED)
    return image.resize((w, h), Image.LANCZOS)


def write_interlaced_png(image, path):
    """Writes an RGBA image as an Adam7-interlaced PNG, each row with its best filter."""
    w, h = image.size
    pixels = image.tobytes()
    passes = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2))
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        columns = range(x0, w, dx)
        if not columns:
            continue
        previous = bytes(4 * len(columns))
        for y in range(y0, h, dy):
            row = b"".join(pixels[4 * (y * w + x):4 * (y * w + x) + 4] for x in columns)
            best = min((filter_row(kind, row, previous) for kind in range(5)),
                       key=lambda f: sum(b if b < 128 else 256 - b for b in f[1:]))
            raw += best
            previous = row
    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 1)  # 8 bits, RGBA, Adam7

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def filter_row(kind, row, previous):
    out = bytearray([kind])
    for i, value in enumerate(row):
        a = row[i - 4] if i >= 4 else 0
        b = previous[i]
        c = previous[i - 4] if i >= 4 else 0
        if kind == 0:
            predicted = 0
        elif kind == 1:
            predicted = a
        elif kind == 2:
            predicted = b
        elif kind == 3:
            predicted = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predicted = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out.append((value - predicted) & 0xFF)
    return bytes(out)


def main():
    write_interlaced_png(draw_skin(), os.path.join(HERE, "skin.png"))
    write_interlaced_png(draw_close(), os.path.join(HERE, "close.png"))
    jpegs = {
        "open_button.jpg": draw_button(57, 57, "open"),
        "pause_button.jpg": draw_button(55, 57, "pause"),
        "stop_button.jpg": draw_button(57, 57, "stop"),
        "play_indicator.jpg": draw_indicator(6, 11, "play"),
        "pause_indicator.jpg": draw_indicator(6, 7, "pause"),
        "stop_indicator.jpg": draw_indicator(6, 7, "stop"),
    }
    for name, image in jpegs.items():
        image.save(os.path.join(HERE, name), quality=95, subsampling=0)


if __name__ == "__main__":
    main()
