#!/usr/bin/env python3
"""Writes the campfire gate's view textures as prepared textures (uncompressed A8R8G8B8 DDS images) into
packages/ContentPC/Textures/Campfire/, where the game looks for "Textures\\Campfire\\<name>.png":
- GateGrade: a colour look-up table of 8 x 8 x 8 entries laid out as eight 8 x 8 slices side by side (red along
  each slice, green down, blue from slice to slice), graded warm: reds lifted, blues lowered;
- RainStreak: two rain streak images side by side (16 x 32), pale blue-white streaks fading towards their ends on
  a transparent ground."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dds import header  # noqa: E402

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packages", "ContentPC", "Textures", "Campfire")
LUT_SIZE = 8


def grade(value, scale, lift):
    return max(0, min(255, int(round(value * scale + lift))))


def gate_grade():
    data = bytearray()
    step = 255.0 / (LUT_SIZE - 1)
    for green in range(LUT_SIZE):
        for blue in range(LUT_SIZE):
            for red in range(LUT_SIZE):
                r = grade(red * step, 0.9, 30)
                g = grade(green * step, 0.92, 10)
                b = grade(blue * step, 0.8, 0)
                data += bytes((b, g, r, 255))  # B, G, R, A
    return LUT_SIZE * LUT_SIZE, LUT_SIZE, bytes(data)


def rain_streak():
    width, height = 16, 32
    data = bytearray()
    for y in range(height):
        for x in range(width):
            image, column = divmod(x, 8)
            centre = 3 if image == 0 else 4
            fade = 1.0 - abs(y - height / 2.0) / (height / 2.0)
            alpha = int(round(255 * fade)) if column == centre else 0
            data += bytes((255, 235, 215, alpha))
    return width, height, bytes(data)


def write(name, image):
    width, height, data = image
    with open(os.path.join(FOLDER, name + ".sif"), "wb") as out:
        out.write(header(width, height) + data)


def main():
    os.makedirs(FOLDER, exist_ok=True)
    write("GateGrade", gate_grade())
    write("RainStreak", rain_streak())


if __name__ == "__main__":
    main()
