#!/usr/bin/env python3
"""Writes the mission-loot pickup's border textures, one diffuse and one emissive per player index, and the nut
cache's icon as prepared textures (uncompressed A8R8G8B8 DDS images) into packages/ContentPC/Textures/Pickups/,
where the game looks for "Textures\\Pickups\\<name>.png". Each border is the colour of that player's skin
(Textures\\Player\\Skin<n>) with a bright frame; its emissive twin is the frame alone, so a pixel test can tell
the two apart."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dds import header  # noqa: E402

SIZE = 8
FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packages", "ContentPC", "Textures", "Pickups")

PLAYER_COLOURS = [
    (40, 90, 230),    # blue
    (220, 40, 40),    # red
    (40, 200, 60),    # green
    (230, 210, 40),   # yellow
]
NUT_CACHE = (170, 120, 60)  # a bronze nut


def pixels(size, inside, frame):
    data = bytearray()
    for y in range(size):
        for x in range(size):
            edge = x in (0, size - 1) or y in (0, size - 1)
            red, green, blue = frame if edge else inside
            data += bytes((blue, green, red, 255))  # B, G, R, A
    return bytes(data)


def write(name, data):
    with open(os.path.join(FOLDER, name + ".sif"), "wb") as out:
        out.write(header(SIZE, SIZE) + data)


def main():
    os.makedirs(FOLDER, exist_ok=True)
    for index, colour in enumerate(PLAYER_COLOURS):
        bright = tuple(min(255, c + 60) for c in colour)
        write("BorderDiffuse%d" % index, pixels(SIZE, colour, bright))
        write("BorderEmissive%d" % index, pixels(SIZE, (0, 0, 0), bright))
    write("NutCache", pixels(SIZE, NUT_CACHE, (230, 190, 110)))


if __name__ == "__main__":
    main()
