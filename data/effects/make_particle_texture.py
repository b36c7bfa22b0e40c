#!/usr/bin/env python3
"""Writes the particle effects' default texture, a soft white dot, as a prepared texture (an uncompressed
A8R8G8B8 DDS image) into packages/ContentPC/Textures/Particles/SoftDot.sif, where the game looks for the
texture "Textures\\Particles\\SoftDot.png"."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dds import header  # noqa: E402

SIZE = 16
FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packages", "ContentPC", "Textures",
                      "Particles")


def pixels(size):
    data = bytearray()
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            distance = math.hypot(x - centre, y - centre) / (size / 2.0)
            alpha = max(0.0, 1.0 - distance) ** 0.5 if distance < 1.0 else 0.0
            data += bytes((255, 255, 255, int(round(alpha * 255))))  # B, G, R, A
    return bytes(data)


def main():
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, "SoftDot.sif"), "wb") as out:
        out.write(header(SIZE, SIZE) + pixels(SIZE))


if __name__ == "__main__":
    main()
