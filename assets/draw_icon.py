#!/usr/bin/python3
"""Draws the player's icon into assets/icons/.

    python3 assets/draw_icon.py      (needs Debian's python3-pil)

The icon is a dark rounded tile in the panel's colours holding a white play symbol and three
level bars. It is described once, as shapes on a 256 x 256 grid, and written twice from that
description: as a scalable SVG (qlt-player.svg) and as PNGs at the sizes desktop themes ask
for (qlt-player-N.png). Each PNG is drawn four times larger and scaled down, which gives clean
anti-aliased edges. The program embeds the PNGs from 16 to 128 px as its window icon.
"""

import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")
GRID = 256  # the shapes' coordinate system, in icon units
OVERSAMPLE = 4
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# The tile: the panel's face fading into its display colour.
TILE = (12, 12, 244, 244)
TILE_RADIUS = 44
TILE_TOP = (84, 91, 98)
TILE_BOTTOM = (41, 46, 49)
# The recess the symbols sit in, and its colour (the panel's wells).
WELL = (36, 36, 220, 220)
WELL_RADIUS = 28
WELL_COLOUR = (27, 30, 33)
PLAY = [(64, 78), (64, 178), (144, 128)]
PLAY_COLOUR = (240, 242, 244)
# Level bars as (left, top); all end at BARS_BOTTOM and are BAR_WIDTH wide.
BARS = [(152, 132), (174, 92), (196, 116)]
BARS_BOTTOM = 184
BAR_WIDTH = 16
BAR_RADIUS = 4
BAR_COLOUR = (110, 215, 255)  # the seek bar's fill colour


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def svg():
    """The icon as an SVG document on the 256-unit grid."""
    x0, y0, x1, y1 = TILE
    wx0, wy0, wx1, wy1 = WELL
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" '
        f'viewBox="0 0 {GRID} {GRID}">',
        "  <defs>",
        '    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">',
        f'      <stop offset="0" stop-color="{hex_colour(TILE_TOP)}"/>',
        f'      <stop offset="1" stop-color="{hex_colour(TILE_BOTTOM)}"/>',
        "    </linearGradient>",
        "  </defs>",
        f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{TILE_RADIUS}" '
        'fill="url(#tile)"/>',
        f'  <rect x="{wx0}" y="{wy0}" width="{wx1 - wx0}" height="{wy1 - wy0}" '
        f'rx="{WELL_RADIUS}" fill="{hex_colour(WELL_COLOUR)}"/>',
        '  <polygon points="%s" fill="%s"/>'
        % (" ".join(f"{x},{y}" for x, y in PLAY), hex_colour(PLAY_COLOUR)),
    ]
    for left, top in BARS:
        lines.append(
            f'  <rect x="{left}" y="{top}" width="{BAR_WIDTH}" height="{BARS_BOTTOM - top}" '
            f'rx="{BAR_RADIUS}" fill="{hex_colour(BAR_COLOUR)}"/>'
        )
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def tile_gradient(size, box):
    """The tile's vertical gradient over `box`, as an RGBA image of `size`."""
    _, y0, _, y1 = box
    image = Image.new("RGBA", size)
    draw = ImageDraw.Draw(image)
    for y in range(size[1]):
        t = min(1.0, max(0.0, (y - y0) / max(1, y1 - y0)))
        colour = tuple(round(a + (b - a) * t) for a, b in zip(TILE_TOP, TILE_BOTTOM))
        draw.line((0, y, size[0], y), fill=colour + (255,))
    return image


def png(size):
    """The icon drawn at `size` x `size` pixels."""
    big = size * OVERSAMPLE
    k = big / GRID  # drawing pixels per icon unit

    def box(b):
        return tuple(round(v * k) for v in b)

    canvas = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).rounded_rectangle(box(TILE), radius=round(TILE_RADIUS * k), fill=255)
    canvas.paste(tile_gradient((big, big), box(TILE)), (0, 0), mask)
    draw = ImageDraw.Draw(canvas)
    draw.rounded_rectangle(box(WELL), radius=round(WELL_RADIUS * k), fill=WELL_COLOUR + (255,))
    draw.polygon([(round(x * k), round(y * k)) for x, y in PLAY], fill=PLAY_COLOUR + (255,))
    for left, top in BARS:
        draw.rounded_rectangle(
            box((left, top, left + BAR_WIDTH, BARS_BOTTOM)),
            radius=round(BAR_RADIUS * k),
            fill=BAR_COLOUR + (255,),
        )
    return canvas.resize((size, size), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "qlt-player.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    for size in SIZES:
        png(size).save(os.path.join(OUT, f"qlt-player-{size}.png"), optimize=True)


if __name__ == "__main__":
    main()
