#!/usr/bin/env python3
"""Writes the seed corpus of the fuzzers into corpus/<fuzzer>/. See the comment at the top of
each fuzzer for what its input bytes mean."""

from pathlib import Path

HERE = Path(__file__).resolve().parent


def lcg_bytes(count, state):
    out = bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) % 2**31
        out.append(state >> 16 & 0xFF)
    return bytes(out)


def near_glyphs(count):
    """count different glyphs, each one pixel away from a plain glyph of colour 1."""
    glyphs = bytearray()
    for n in range(count):
        glyph = bytearray([0x55] * 8)
        pixel = n % 32
        glyph[pixel // 4] ^= (1 + n // 32) << (2 * (pixel % 4))
        glyphs += glyph
    return bytes(glyphs)


def glyphs_from_pool(count, pool, state):
    """count glyphs, each one of pool different glyphs picked at random."""
    glyphs = [lcg_bytes(8, n + 1) for n in range(pool)]
    picks = lcg_bytes(count, state)
    return b"".join(glyphs[p % pool] for p in picks)


SEEDS = {
    "load_input_set": {
        # picked name, font / screen / colour shape, content
        "exact_set": bytes([0, 0, 0, 0]) + bytes(range(1, 17)),
        "lower_case_names": bytes([3, 8, 8, 8]) + b"glyphs",
        "screen_one_short": bytes([1, 0, 1, 0]) + b"\x80\x00",
        "colours_missing": bytes([2, 0, 0, 4]),
        "font_is_folder": bytes([0, 5, 0, 0]),
        "sizes_in_input": bytes([0, 7, 0x20, 0x00, 7, 0x03, 0xC0, 7, 0x05, 0x00]) + b"\x01",
    },
    "load_extra_font": {
        # shape, content
        "exact": b"\x00" + bytes(range(8)),
        "one_short": b"\x01\xff",
        "one_more": b"\x02\x3c",
        "empty": b"\x03",
        "missing": b"\x04",
        "folder_lower_case": b"\x0d",
        "large": b"\x06\x55",
    },
    "conversion": {
        # extra glyphs, content
        "all_zero": b"\x0a",
        "few_glyphs": b"\x0a" + bytes(range(0, 48, 2)),
        "all_extra_glyphs": b"\x80" + lcg_bytes(40, 7),
        "band_overflow_with_repeats": b"\x00" + glyphs_from_pool(300, 200, 3),
    },
    "fit": {
        # limit - 1, extra glyphs, pool size - 1, pool glyphs, picks
        "fits_already": bytes([85, 10, 15]) + lcg_bytes(16 * 8 + 1024, 5),
        "small_limit": bytes([11, 10, 199]) + lcg_bytes(200 * 8 + 1024, 9),
        "extra_glyphs_bound": bytes([127, 60, 255]) + lcg_bytes(256 * 8 + 1024, 11),
        "every_slot_extra": bytes([0, 100, 40]) + lcg_bytes(41 * 8 + 1024, 13),
        "near_glyphs": bytes([19, 10, 63]) + near_glyphs(64) + lcg_bytes(1024, 17),
    },
}

for fuzzer, seeds in SEEDS.items():
    folder = HERE / "corpus" / fuzzer
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)
