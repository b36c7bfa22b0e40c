#!/usr/bin/env python3
"""Writes the player's skin textures and the sample item's override texture as prepared textures (uncompressed
A8R8G8B8 DDS images) into packages/ContentPC/Textures/Player/, where the game looks for the textures
"Textures\\Player\\<name>.png". Each skin is one flat colour with a darker band across its middle, so the
colour a player wears reads at a glance and a pixel test can match it."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dds import header  # noqa: E402

SIZE = 8
FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packages", "ContentPC", "Textures", "Player")

# name: (red, green, blue) of the flat colour; the band is half as bright.
TEXTURES = {
    "Skin0": (40, 90, 230),    # blue
    "Skin1": (220, 40, 40),    # red
    "Skin2": (40, 200, 60),    # green
    "Skin3": (230, 210, 40),   # yellow
    "Plated": (200, 200, 210),  # the plated vest's light metal
}


def pixels(size, colour):
    data = bytearray()
    red, green, blue = colour
    for y in range(size):
        band = y in (size // 2 - 1, size // 2)
        for _ in range(size):
            scale = 2 if band else 1
            data += bytes((blue // scale, green // scale, red // scale, 255))  # B, G, R, A
    return bytes(data)


def main():
    os.makedirs(FOLDER, exist_ok=True)
    for name, colour in TEXTURES.items():
        with open(os.path.join(FOLDER, name + ".sif"), "wb") as out:
            out.write(header(SIZE, SIZE) + pixels(SIZE, colour))


if __name__ == "__main__":
    main()
