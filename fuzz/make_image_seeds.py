#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_image_reader into
fuzz/corpus/fuzz_image_reader/: small PNG files of every colour type and bit
depth (interlaced or not, with a palette's transparency, text chunks) and BMP
files of the depths the reader takes (8, 24, 32) and two it refuses (1, 4). Made here with zlib alone, so the seeds
are the same on every machine."""
import os
import struct
import zlib

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

def png(width, height, color_type, depth, interlace=0, extra=b''):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    row_bytes = (width * channels * depth + 7) // 8
    raw = bytearray()
    for y in range(height):
        raw.append(y % 5)  # every filter type
        raw += bytes((x * 37 + y * 11) & 0xFF for x in range(row_bytes))
    if interlace:
        # Adam7: seven passes, each a small picture of its own rows.
        raw = bytearray()
        for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                               (0, 1, 1, 2)):
            w = (width - x0 + dx - 1) // dx if width > x0 else 0
            h = (height - y0 + dy - 1) // dy if height > y0 else 0
            if w == 0 or h == 0:
                continue
            for y in range(h):
                raw.append(y % 5)
                raw += bytes((x * 29 + y) & 0xFF for x in range((w * channels * depth + 7) // 8))
    ihdr = struct.pack('>IIBBBBB', width, height, depth, color_type, 0, 0, interlace)
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr)
    if color_type == 3:
        out += chunk(b'PLTE', bytes((i * 7) & 0xFF for i in range(3 * (1 << depth))))
    out += extra
    out += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    return out + chunk(b'IEND', b'')

def bmp(width, height, bits):
    palette = b''.join(struct.pack('<BBBB', i * 3 & 0xFF, i * 5 & 0xFF, i * 7 & 0xFF, 0) for i in range(1 << bits)) if bits <= 8 else b''
    stride = (width * bits + 31) // 32 * 4
    pixels = bytes((i * 13) & 0xFF for i in range(stride * height))
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + palette + pixels

seeds = {
    'gray1.png': png(13, 7, 0, 1),
    'gray8.png': png(9, 9, 0, 8),
    'gray16.png': png(5, 4, 0, 16),
    'rgb8.png': png(8, 6, 2, 8),
    'rgb16.png': png(3, 3, 2, 16),
    'palette2.png': png(17, 5, 3, 2, extra=chunk(b'tRNS', bytes([0, 128, 255]))),
    'palette8.png': png(6, 6, 3, 8),
    'gray_alpha8.png': png(7, 3, 4, 8),
    'rgba8.png': png(16, 16, 6, 8, extra=chunk(b'tEXt', b'Comment\0seed')),
    'rgba16.png': png(4, 2, 6, 16),
    'rgba8_interlaced.png': png(8, 8, 6, 8, interlace=1),
    'rgb_key.png': png(5, 5, 2, 8, extra=chunk(b'tRNS', struct.pack('>HHH', 0, 37, 74)) + chunk(b'gAMA', struct.pack('>I', 45455))),
    'bmp1.bmp': bmp(19, 3, 1),
    'bmp4.bmp': bmp(7, 5, 4),
    'bmp8.bmp': bmp(6, 4, 8),
    'bmp24.bmp': bmp(5, 5, 24),
    'bmp32.bmp': bmp(3, 2, 32),
}
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'fuzz_image_reader')
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
