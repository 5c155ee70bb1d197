"""Checksums, compression tables and markers, text encodings."""

import zlib


def crc_table(width, poly, reflected):
    mask, top = (1 << width) - 1, 1 << (width - 1)
    table = []
    for n in range(256):
        if reflected:
            c = n
            for _ in range(8):
                c = (c >> 1) ^ poly if c & 1 else c >> 1
        else:
            c = n << (width - 8)
            for _ in range(8):
                c = ((c << 1) ^ poly) & mask if c & top else (c << 1) & mask
        table.append(c)
    return table


def reflect(value, width):
    return int(format(value, "0%db" % width)[::-1], 2)


def crc(data, width, poly, reflected, init, xorout):
    table, mask = crc_table(width, poly, reflected), (1 << width) - 1
    c = init
    for b in data:
        if reflected:
            c = table[(c ^ b) & 0xFF] ^ (c >> 8)
        else:
            c = table[((c >> (width - 8)) ^ b) & 0xFF] ^ ((c << 8) & mask)
    return c ^ xorout


# (name, width, polynomial as written, reflected) -- the polynomial of a reflected CRC is given
# reflected, as code uses it.
CRC16_IBM = (16, 0xA001, True)
CRC16_CCITT = (16, 0x1021, False)
CRC16_CCITT_REFLECTED = (16, 0x8408, True)
CRC32 = (32, 0xEDB88320, True)
CRC32_MSB = (32, 0x04C11DB7, False)
CRC32C = (32, 0x82F63B78, True)
CRC64_ECMA = (64, 0xC96C5795D7870F42, True)
CRC64_ECMA_MSB = (64, 0x42F0E1EBA9EA3693, False)
CRC64_ISO = (64, 0xD800000000000000, True)


def deflate_length_codes():
    """Codes 257..285: (base length, extra bits), from RFC 1951's rules."""
    extra = [0] * 8 + [(code - 261) // 4 for code in range(265, 285)] + [0]
    bases, length = [], 3
    for bits in extra[:-1]:
        bases.append(length)
        length += 1 << bits
    return bases + [258], extra


def deflate_distance_codes():
    extra = [0, 0, 0, 0] + [(code - 2) // 2 for code in range(4, 30)]
    bases, distance = [], 1
    for bits in extra:
        bases.append(distance)
        distance += 1 << bits
    return bases, extra


DEFLATE_CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]

ZSTD_FRAME_MAGIC = 0xFD2FB528
ZSTD_DICTIONARY_MAGIC = 0xEC30A437
LZ4_FRAME_MAGIC = 0x184D2204
LZ4_LEGACY_MAGIC = 0x184C2102
SKIPPABLE_FRAME_MAGIC = 0x184D2A50  # the first of sixteen, shared by Zstandard and LZ4 frames
# bzip2 marks each block with the digits of pi and the stream's end with those of sqrt(pi).
BZIP2_BLOCK_MAGIC = bytes.fromhex("314159265359")
BZIP2_END_MAGIC = bytes.fromhex("177245385090")
# The start of the published table from which old randomised blocks take the gaps between the bytes they flip.
BZIP2_RANDOMISATION_START = [619, 720, 127, 481, 931, 816, 813, 233, 566, 247, 985, 724, 205, 454, 863, 491]
XZ_HEADER_MAGIC = bytes.fromhex("FD377A585A00")
SEVEN_ZIP_SIGNATURE = bytes.fromhex("377ABCAF271C")

BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
BASE64URL_ALPHABET = BASE64_ALPHABET[:62] + "-_"
BASE32_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"
# Base32 as Crypto++ encodes it by default: the letters but L and O, then the digits but 0 and 1,
# so that no two of its characters are easily mistaken for each other.
BASE32_WITHOUT_L_O_ALPHABET = "".join(c for c in BASE32_ALPHABET[:26] if c not in "LO") + "23456789"
BASE58_ALPHABET = "".join(c for c in "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                          if c not in "0OIl")


def verify():
    check = b"123456789"
    ones = lambda w: (1 << w) - 1
    assert crc(check, *CRC32, ones(32), ones(32)) == zlib.crc32(check) == 0xCBF43926
    assert crc(check, *CRC32_MSB, ones(32), ones(32)) == 0xFC891918
    assert crc(check, *CRC32C, ones(32), ones(32)) == 0xE3069283
    assert crc(check, *CRC16_IBM, 0, 0) == 0xBB3D
    assert crc(check, *CRC16_CCITT, 0, 0) == 0x31C3
    assert crc(check, *CRC16_CCITT_REFLECTED, 0, 0) == 0x2189
    assert crc(check, *CRC64_ECMA, ones(64), ones(64)) == 0x995DC9BBDF1939FA
    assert crc(check, *CRC64_ECMA_MSB, 0, 0) == 0x6C40DF5F0B497347
    assert crc(check, *CRC64_ISO, ones(64), ones(64)) == 0xB90956C775A41001
    assert reflect(CRC64_ECMA[1], 64) == CRC64_ECMA_MSB[1] and reflect(CRC32[1], 32) == CRC32_MSB[1]
    lengths, _ = deflate_length_codes()
    distances, dextra = deflate_distance_codes()
    assert lengths[:9] == [3, 4, 5, 6, 7, 8, 9, 10, 11] and lengths[-2] == 227 and len(lengths) == 29
    assert distances[-1] == 24577 and dextra[-1] == 13 and len(distances) == 30
    assert len(BASE58_ALPHABET) == 58 and len(set(BASE64_ALPHABET)) == 64
    assert BASE32_WITHOUT_L_O_ALPHABET == "ABCDEFGHIJKMNPQRSTUVWXYZ23456789"
