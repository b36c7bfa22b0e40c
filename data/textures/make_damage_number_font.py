#!/usr/bin/env python3
"""Writes the floating damage numbers' font, the ten digits 0 to 9 side by side in cells of 32 x 24 pixels
(320 x 24 in all), as a prepared texture (an uncompressed A8R8G8B8 DDS image) into
packages/ContentPC/Textures/Resources/DamageNumberFont.sif, where the game looks for the texture
"Textures\\Resources\\DamageNumberFont.dds". The digits are drawn as seven-segment figures in opaque white on a
transparent ground, so that the colour the effect multiplies in is the colour on the screen."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dds import header  # noqa: E402

CELL_WIDTH = 32
CELL_HEIGHT = 24
FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packages", "ContentPC", "Textures",
                      "Resources")

# Segments: a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle.
SEGMENTS = {
    0: "abcdef", 1: "bc", 2: "abdeg", 3: "abcdg", 4: "bcfg",
    5: "acdfg", 6: "acdefg", 7: "abc", 8: "abcdefg", 9: "abcdfg",
}

# The figure's box inside its cell and the stroke width, in pixels.
LEFT, RIGHT, TOP, BOTTOM, MIDDLE, STROKE = 9, 22, 2, 21, 11, 3


def segment_boxes(segment):
    """The rectangle (x0, y0, x1, y1), end exclusive, that a segment covers."""
    return {
        "a": (LEFT, TOP, RIGHT + 1, TOP + STROKE),
        "b": (RIGHT + 1 - STROKE, TOP, RIGHT + 1, MIDDLE + 2),
        "c": (RIGHT + 1 - STROKE, MIDDLE, RIGHT + 1, BOTTOM + 1),
        "d": (LEFT, BOTTOM + 1 - STROKE, RIGHT + 1, BOTTOM + 1),
        "e": (LEFT, MIDDLE, LEFT + STROKE, BOTTOM + 1),
        "f": (LEFT, TOP, LEFT + STROKE, MIDDLE + 2),
        "g": (LEFT, MIDDLE - 1, RIGHT + 1, MIDDLE - 1 + STROKE),
    }[segment]


def lit(digit, x, y):
    for segment in SEGMENTS[digit]:
        x0, y0, x1, y1 = segment_boxes(segment)
        if x0 <= x < x1 and y0 <= y < y1:
            return True
    return False


def pixels():
    data = bytearray()
    for y in range(CELL_HEIGHT):
        for digit in range(10):
            for x in range(CELL_WIDTH):
                data += bytes((255, 255, 255, 255)) if lit(digit, x, y) else bytes((255, 255, 255, 0))  # B, G, R, A
    return bytes(data)


def main():
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, "DamageNumberFont.sif"), "wb") as out:
        out.write(header(CELL_WIDTH * 10, CELL_HEIGHT) + pixels())


if __name__ == "__main__":
    main()
