"""The header of an uncompressed A8R8G8B8 DDS image, as the sample's texture writers put before their pixels."""
import struct


def header(width, height):
    caps, height_flag, width_flag, pitch_flag, pixel_format_flag = 0x1, 0x2, 0x4, 0x8, 0x1000
    flags = caps | height_flag | width_flag | pitch_flag | pixel_format_flag
    pixel_format = struct.pack("<8I", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    return (b"DDS " + struct.pack("<7I", 124, flags, height, width, width * 4, 0, 1) + b"\0" * 44 + pixel_format +
            struct.pack("<5I", 0x1000, 0, 0, 0, 0))
