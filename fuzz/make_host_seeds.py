#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_host, each a host sequence spelled out
below (short ones, and long sessions up to the fuzzer's 16 KiB), into fuzz/corpus/fuzz_host/. Encoding (see fuzz/fuzz_host.cpp): per operation one byte for the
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
# Callback windows: the screen's window becomes one (op 53 with an odd byte).
# Each frame presented to it reads one more byte: 0 calls back into the
# module with the host step that follows, anything else does not.
TO_CALLBACK = op(53, b(1))
SHOWN, CALL_IN = b(1), b(0)
seeds['callback_closes'] = (TO_CALLBACK + OPEN + BEGIN + op(8, u32(0xFF0000FF)) + END + CALL_IN + CLOSE +
                            BEGIN + END + OPEN + BEGIN + END + SHOWN + CLOSE)
seeds['callback_reopens'] = (TO_CALLBACK + OPEN + BEGIN + END + CALL_IN + op(3, b(0)) +   # 640 x 480 from inside
                             BEGIN + op(8, u32(0xFF00FF00)) + END + SHOWN +
                             BEGIN + END + CALL_IN + BEGIN + op(8, u32(0xFF112233)) + END + CALL_IN + CLOSE +
                             BEGIN + END + CLOSE)
seeds['callback_window_dies'] = TO_CALLBACK + OPEN + BEGIN + END + CALL_IN + op(53, b(0)) + OPEN + BEGIN + END + CLOSE

# Long sessions (about 16 KiB, the fuzzer's input limit): frames with image
# churn, text, primitives, clipping and transforms, screens reopened, on an
# offscreen window and on a callback window whose frames call back in.
def session(seed, callback):
    state = seed
    def rnd(n):
        nonlocal state
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        return (state >> 8) % n
    out = bytearray(TO_CALLBACK if callback else b'')
    out += OPEN
    block = 0
    while len(out) < 16000:
        block += 1
        frame = bytearray(BEGIN + op(8, u32(0xFF000000 | rnd(1 << 24))))
        for _ in range(rnd(6) + 2):
            kind = rnd(9)
            if kind == 0:
                frame += op(12, size(4 * rnd(24) + 4), size(4 * rnd(16) + 4), b(rnd(4) + 1))
            elif kind == 1:
                frame += op(17, i(rnd(200)), i(rnd(200)), b(rnd(7) + 1), u32(rnd(16)), u32(0xFFFFFFFF))
            elif kind == 2:
                frame += op(14, b(rnd(7) + 1))
            elif kind == 3:
                chars = bytes(rnd(94) + 0x21 if rnd(2) else 0xB0 + rnd(8) for _ in range(rnd(20)))
                frame += op(35, text(chars.replace(b'\0', b' ')), i(rnd(60)), i(rnd(60)), b(1),
                            u32(0xFF000000 | rnd(1 << 24)), i(rnd(30) + 8))
            elif kind == 4:
                frame += op(33, i(rnd(64)), i(rnd(64)), i(rnd(64)), i(rnd(64)), u32(0x80000000 | rnd(1 << 24)))
            elif kind == 5:
                frame += op(30, i(rnd(64)), i(rnd(64)), i(rnd(64)), i(rnd(64)), u32(0xFFFFFFFF))
            elif kind == 6:
                frame += op(24, i(rnd(32)), i(rnd(32)), i(rnd(64)), i(rnd(64))) + op(26, b(rnd(2)))
            elif kind == 7:
                frame += op(18, b(0x18), b(rnd(64)), b(0x18), b(rnd(64))) + op(20, b(0x18), b(rnd(8)))
            else:
                frame += op(37, text(b'~C1a~F1b c'), i(0), i(0), i(rnd(64) + 8), i(40), i(16), i(1), i(rnd(3)))
        frame += END
        if callback:
            if block % 5 == 0:
                frame += CALL_IN + (CLOSE + OPEN if rnd(2) else op(3, b(4 + 1 * rnd(2))))
            elif block % 7 == 0:
                frame += CALL_IN + BEGIN + op(8, u32(0xFF445566)) + END + SHOWN
            else:
                frame += SHOWN
        if block % 11 == 0:
            frame += CLOSE + OPEN
        out += frame
    return bytes(out + CLOSE)

seeds['long_session'] = session(1, False)
seeds['long_callback_session'] = session(2, True)

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'fuzz_host')
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
