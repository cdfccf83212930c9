#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_host, each a short host sequence spelled
out below, into fuzz/corpus/fuzz_host/. Encoding (see fuzz/fuzz_host.cpp): per operation one byte for the
operation, one byte for memory (0xF0 and up: allocations fail), then its
arguments. Run it again after changing the encoding."""
import os
import struct

def op(n, *args, memory=0):
    return bytes([n, memory]) + b''.join(args)

def i(v):      # Int(): a small non-negative value
    return bytes([4, 0, v])

def size(v):   # Size(): v, a multiple of 4 below 1024
    return bytes([4, v // 4])

def u32(v):
    return struct.pack('<I', v)

def b(v):
    return bytes([v])

def text(s):
    return bytes([len(s)]) + s

OPEN = op(3, b(4))            # CreateScreen(window, 64)
BEGIN, END, CLOSE = op(9), op(10), op(6)

seeds = {
    # Open a screen, make an image, draw a frame with text and primitives, close.
    'frame': OPEN + BEGIN + op(8, u32(0xFF203040)) +
             op(12, size(100), size(40), b(3)) +           # CreateBlankImage(100, 40, format 2)
             op(17, i(3), i(4), b(1), u32(0), u32(0xFFFFFFFF)) +
             op(35, text(b'Hi \xb0\xa1'), i(2), i(2), b(1), u32(0xFFFFFFFF), i(12)) +
             op(33, i(1), i(1), i(20), i(9), u32(0x8000FF00)) + END + CLOSE,
    # A lost device, then the recovery check (fault kind 0: lost device).
    'lost_device': OPEN + op(12, size(64), size(64), b(2)) + op(58, b(0)) + END,
    # The recovery check with an allocation failure (kind 1) at the 6th allocation.
    'out_of_memory': OPEN + op(58, b(1), b(5)) + op(12, size(520), size(8), b(1), memory=0xF9) + END,
    # The window dies before its screen (a new offscreen window takes its
    # place); close, reopen on the new window, draw.
    'window_dies': OPEN + BEGIN + END + op(53, b(0)) + CLOSE + OPEN + BEGIN + op(8, u32(0xFF0000FF)) + END,
    # Extreme arguments: huge images, boxes at the ends of the range, markup.
    'extremes': OPEN + op(12, bytes([0]), bytes([0]), b(3)) +     # CreateBlankImage(INT_MAX, INT_MAX, 2)
                op(36, text(b'wrap me please'), bytes([1]), bytes([0]), bytes([1]), bytes([1]),
                   i(12), bytes([1]), u32(0xFFFFFFFF), i(10)) +
                op(37, text(b'~C1a~F1b~~'), bytes([0]), i(0), bytes([1]), i(50), i(16), bytes([0]), i(2)) +
                op(14, b(1)) + END + CLOSE,
}
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'fuzz_host')
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
