#!/usr/bin/env python3
"""Writes the sample sound project's tones (8-bit mono PCM WAV files) into packages/Sound/Audio/."""
import math
import os
import struct

RATE = 11025
FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "packages", "Sound", "Audio")


def write_wave(name, samples):
    data = bytes(max(0, min(255, int(round(s * 127)) + 128)) for s in samples)
    pad = b"\0" if len(data) % 2 else b""
    header = b"RIFF" + struct.pack("<I", 36 + len(data) + len(pad)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE, 1, 8)
    with open(os.path.join(FOLDER, name), "wb") as out:
        out.write(header + fmt + b"data" + struct.pack("<I", len(data)) + data + pad)


def tone(frequency, seconds, volume, fade=True):
    count = int(RATE * seconds)
    result = []
    for i in range(count):
        envelope = 1.0 - i / count if fade else 1.0
        result.append(volume * envelope * math.sin(2 * math.pi * frequency * i / RATE))
    return result


def steady(frequency, seconds, volume):
    """A tone without fade; whole cycles make it loop without a click."""
    count = int(RATE * seconds)
    return [volume * math.sin(2 * math.pi * frequency * i / RATE) for i in range(count)]


def chord(frequencies, seconds, volume):
    count = int(RATE * seconds)
    return [volume * sum(math.sin(2 * math.pi * f * i / RATE) for f in frequencies) / len(frequencies)
            for i in range(count)]


os.makedirs(FOLDER, exist_ok=True)
write_wave("ui_click.wav", tone(1200, 0.06, 0.6))
write_wave("ui_back.wav", tone(600, 0.08, 0.6))
write_wave("robot_hum.wav", chord([110, 165], 0.4, 0.5))
write_wave("explosion.wav", tone(80, 0.3, 0.8))
# One bar of a slow arpeggio: the music loops it.
write_wave("music_title.wav", sum((tone(f, 0.25, 0.4) for f in (262, 330, 392, 330)), []))
write_wave("music_level.wav", sum((tone(f, 0.2, 0.4) for f in (220, 262, 330, 262, 196)), []))
# The high-intensity segment of the title cue: the same bar an octave up.
write_wave("music_title_high.wav", sum((tone(2 * f, 0.25, 0.4) for f in (262, 330, 392, 330)), []))
# Travel: 0.3 s rising start, a 0.4 s hum held until keyed off (150 Hz: 60 whole cycles), a 0.5 s tail.
travel_start = [s * i / int(RATE * 0.3) for i, s in enumerate(steady(150, 0.3, 0.5))]
write_wave("world_travel.wav", travel_start + steady(150, 0.4, 0.5) + tone(150, 0.5, 0.5))
# A drone that loops until it is stopped, then fades out (220 Hz over 0.5 s: 110 whole cycles).
write_wave("robot_drone.wav", chord([220, 330], 0.5, 0.5))
# Weapons: a short noisy shot, an empty click, a two-step reload and a dull impact.
write_wave("weapon_fire.wav", [s * (1.0 if i % 3 else -1.0) for i, s in enumerate(tone(700, 0.08, 0.7))])
write_wave("weapon_empty.wav", tone(1800, 0.03, 0.5))
write_wave("weapon_reload.wav", tone(500, 0.1, 0.5) + [0.0] * int(RATE * 0.1) + tone(900, 0.1, 0.5))
write_wave("weapon_impact.wav", tone(140, 0.12, 0.7))
# Combo level changes: a rising and a falling pair of notes.
write_wave("combo_up.wav", tone(523, 0.08, 0.5, False) + tone(784, 0.12, 0.5))
write_wave("combo_down.wav", tone(392, 0.08, 0.5, False) + tone(262, 0.12, 0.5))
# The player's footstep, level-up and buff sounds.
write_wave("footstep.wav", tone(90, 0.05, 0.6))
write_wave("level_up.wav", sum((tone(f, 0.1, 0.5) for f in (523, 659, 784, 1047)), []))
write_wave("buff_loop.wav", chord([440, 660], 0.5, 0.3))
write_wave("buff_end.wav", tone(330, 0.15, 0.5))
# A gun's whirr: 0.3 s winding up, a 0.4 s hum held while the gun turns (120 Hz: 48 whole cycles), then a 0.5 s
# wind-down once the hold is keyed off.
whirr_start = [s * i / int(RATE * 0.3) for i, s in enumerate(steady(120, 0.3, 0.6))]
write_wave("gun_whirr.wav", whirr_start + steady(120, 0.4, 0.6) + tone(120, 0.5, 0.6))
# A checkpoint: a soft two-note hum looping while it waits (165 Hz over 0.4 s: 66 whole cycles), and a bright
# rising triad once it is reached.
write_wave("checkpoint_idle.wav", chord([165, 247.5], 0.4, 0.25))
write_wave("checkpoint_activated.wav", sum((tone(f, 0.09, 0.5, False) for f in (392, 494, 587)), []) + tone(784, 0.3, 0.5))
# The campfire gate: a falling sting as the scene begins, and the door's grinding while it rises (a low rough hum
# that loops until stopped: 60 Hz over 0.5 s, 30 whole cycles).
write_wave("campfire_sting.wav", sum((tone(f, 0.15, 0.5, False) for f in (659, 523, 440)), []) + tone(330, 2.0, 0.5))
write_wave("campfire_grind.wav", [s * (1.0 if i % 7 else -0.5) for i, s in enumerate(steady(60, 0.5, 0.6))])
