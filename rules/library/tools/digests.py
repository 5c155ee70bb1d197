"""Constants of hash functions, computed from their definitions and checked by hashing with them."""

import hashlib
import math
import struct

from exact import primes, root_fraction


def md5_initial():
    return [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]


def md5_t():
    return [int(abs(math.sin(i + 1)) * 2**32) & 0xFFFFFFFF for i in range(64)]


def sha1_initial():
    return md5_initial() + [0xC3D2E1F0]


def sha1_k():
    return [root_fraction(n, 30) | (int(math.isqrt(n)) << 30) for n in (2, 3, 5, 10)]


def sha256_initial():
    return [root_fraction(p, 32) for p in primes(8)]


def sha224_initial():
    return [root_fraction(p, 64) & 0xFFFFFFFF for p in primes(16)[8:]]


def sha256_k():
    return [root_fraction(p, 32, cube=True) for p in primes(64)]


def sha512_initial():
    return [root_fraction(p, 64) for p in primes(8)]


def sha384_initial():
    return [root_fraction(p, 64) for p in primes(16)[8:]]


def sha512_k():
    return [root_fraction(p, 64, cube=True) for p in primes(80)]


def keccak_round_constants():
    def rc(t):
        r = 1
        for _ in range(t % 255):
            r <<= 1
            if r & 0x100:
                r ^= 0x171
        return r & 1

    return [sum(rc(j + 7 * i) << (2**j - 1) for j in range(7)) for i in range(24)]


def ripemd160_right_k():
    """K' of the right line: 2^30 times the cube roots of 2, 3, 5 and 7."""
    return [root_fraction(n, 30, cube=True) | (1 << 30) for n in (2, 3, 5, 7)]


def ripemd160_left_k():
    return [root_fraction(n, 30) | (int(math.isqrt(n)) << 30) for n in (2, 3, 5, 7)]


def ripemd128_right_k():
    """RIPEMD-128's right line keeps the first three of RIPEMD-160's right constants, then 0."""
    return ripemd160_right_k()[:3] + [0]


def blake2b_parameter_word(digest_bytes=64):
    """BLAKE2b's first chaining word for an unkeyed hash of that size: the first IV word XORed
    with the parameter block's first word (digest length, no key, fan-out 1, depth 1)."""
    return sha512_initial()[0] ^ (0x01010000 | digest_bytes)


def blake2b_rotation_shuffle(bits):
    """The byte shuffle (pshufb) of vector code that rotates two 64-bit lanes right by a multiple of
    8 bits: BLAKE2b rotates by 16 and 24 so."""
    return bytes(i // 8 * 8 + (i % 8 + bits // 8) % 8 for i in range(16))


def _shuffled(data, shuffle):
    return bytes(data[i] for i in shuffle)


BLAKE2_SIGMA = [
    list(range(16)),
    [14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3],
    [11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4],
    [7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8],
    [9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13],
    [2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9],
    [12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11],
    [13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10],
    [6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5],
    [10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0],
]

BLAKE3_PERMUTATION = [2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8]


def blake3_schedule(rows=7):
    schedule = [list(range(16))]
    for _ in range(rows - 1):
        schedule.append([schedule[-1][i] for i in BLAKE3_PERMUTATION])
    return schedule


def _blake_round32(v, m, s):
    """One round of the 32-bit BLAKE2s/BLAKE3 compression over state v, message m, schedule s."""
    mask = 0xFFFFFFFF
    rotr = lambda x, n: ((x >> n) | (x << (32 - n))) & mask
    for i, (a, b, c, d) in enumerate([(0, 4, 8, 12), (1, 5, 9, 13), (2, 6, 10, 14), (3, 7, 11, 15),
                                      (0, 5, 10, 15), (1, 6, 11, 12), (2, 7, 8, 13), (3, 4, 9, 14)]):
        x, y = m[s[2 * i]], m[s[2 * i + 1]]
        v[a] = (v[a] + v[b] + x) & mask
        v[d] = rotr(v[d] ^ v[a], 16)
        v[c] = (v[c] + v[d]) & mask
        v[b] = rotr(v[b] ^ v[c], 12)
        v[a] = (v[a] + v[b] + y) & mask
        v[d] = rotr(v[d] ^ v[a], 8)
        v[c] = (v[c] + v[d]) & mask
        v[b] = rotr(v[b] ^ v[c], 7)


def _blake2s(message):
    iv = sha256_initial()
    h = list(iv)
    h[0] ^= 0x01010020
    block = message.ljust(64, b"\0")
    m = struct.unpack("<16I", block)
    v = h + iv
    v[12] ^= len(message)
    v[14] ^= 0xFFFFFFFF
    for s in BLAKE2_SIGMA[:10]:
        _blake_round32(v, m, s)
    return struct.pack("<8I", *[h[i] ^ v[i] ^ v[i + 8] for i in range(8)])


def _blake3_empty():
    iv = sha256_initial()
    m = [0] * 16
    v = iv + iv[:4] + [0, 0, 0, 1 | 2 | 8]  # counter 0, block length 0, CHUNK_START|END|ROOT
    for s in blake3_schedule():
        _blake_round32(v, m, s)
    return struct.pack("<8I", *[v[i] ^ v[i + 8] for i in range(8)])


def _sha256(message):
    k, h = sha256_k(), sha256_initial()
    mask = 0xFFFFFFFF
    rotr = lambda x, n: ((x >> n) | (x << (32 - n))) & mask
    padded = message + b"\x80" + b"\0" * ((55 - len(message)) % 64) + struct.pack(">Q", 8 * len(message))
    for off in range(0, len(padded), 64):
        w = list(struct.unpack(">16I", padded[off:off + 64]))
        for i in range(16, 64):
            s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3)
            s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10)
            w.append((w[i - 16] + s0 + w[i - 7] + s1) & mask)
        a, b, c, d, e, f, g, hh = h
        for i in range(64):
            t1 = (hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i]) & mask
            t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) & mask
            a, b, c, d, e, f, g, hh = (t1 + t2) & mask, a, b, c, (d + t1) & mask, e, f, g
        h = [(x + y) & mask for x, y in zip(h, [a, b, c, d, e, f, g, hh])]
    return struct.pack(">8I", *h)


# Whirlpool's S-box comes from three 4-bit boxes: E, its inverse, and R.
_WHIRLPOOL_E = [1, 11, 9, 12, 13, 6, 15, 3, 14, 8, 7, 4, 10, 2, 5, 0]
_WHIRLPOOL_R = [7, 12, 11, 13, 14, 4, 9, 15, 6, 3, 8, 10, 2, 5, 1, 0]


def whirlpool_sbox():
    e_inv = [_WHIRLPOOL_E.index(i) for i in range(16)]
    box = []
    for x in range(256):
        u, l = _WHIRLPOOL_E[x >> 4], e_inv[x & 0xF]
        r = _WHIRLPOOL_R[u ^ l]
        box.append(_WHIRLPOOL_E[u ^ r] << 4 | e_inv[l ^ r])
    return box


def whirlpool_c0():
    """C0[x]: the S-box byte times the circulant row (1, 1, 4, 1, 8, 5, 2, 9) in GF(2^8)/0x11D."""
    from exact import gf_mul
    out = []
    for s in whirlpool_sbox():
        row = [gf_mul(s, k, 0x11D) for k in (1, 1, 4, 1, 8, 5, 2, 9)]
        out.append(int.from_bytes(bytes(row), "big"))
    return out


SIPHASH_TEXT = b"somepseudorandomlygeneratedbytes"


def siphash_constants():
    return list(struct.unpack(">4Q", SIPHASH_TEXT))


XXH32_PRIMES = [0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D, 0x27D4EB2F, 0x165667B1]
XXH64_PRIMES = [0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 0x85EBCA77C2B2AE63,
                0x27D4EB2F165667C5]
MURMUR3_32 = [0xCC9E2D51, 0x1B873593, 0x85EBCA6B, 0xC2B2AE35]
MURMUR3_128 = [0x87C37B91114253D5, 0x4CF5AD432745937F, 0xFF51AFD7ED558CCD, 0xC4CEB9FE1A85EC53]
MURMUR2_M = 0x5BD1E995
MURMUR64A_M = 0xC6A4A7935BD1E995
FNV32 = [0x811C9DC5, 0x01000193]
FNV64 = [0xCBF29CE484222325, 0x00000100000001B3]


def _fnv1a(data, basis, prime, mask):
    h = basis
    for b in data:
        h = ((h ^ b) * prime) & mask
    return h


def _xxh32_empty():
    """XXH32 of no input with seed 0: the avalanche of PRIME32_5."""
    h = XXH32_PRIMES[4]
    h ^= h >> 15
    h = (h * XXH32_PRIMES[1]) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * XXH32_PRIMES[2]) & 0xFFFFFFFF
    return h ^ (h >> 16)


def _murmur3_32(data, seed=0):
    c1, c2 = MURMUR3_32[0], MURMUR3_32[1]
    mask = 0xFFFFFFFF
    rotl = lambda x, n: ((x << n) | (x >> (32 - n))) & mask
    h = seed
    for i in range(0, len(data) // 4 * 4, 4):
        k = struct.unpack("<I", data[i:i + 4])[0]
        h ^= rotl((k * c1) & mask, 15) * c2 & mask
        h = (rotl(h, 13) * 5 + 0xE6546B64) & mask
    h ^= len(data)
    h ^= h >> 16
    h = (h * MURMUR3_32[2]) & mask
    h ^= h >> 13
    h = (h * MURMUR3_32[3]) & mask
    return h ^ (h >> 16)


def verify():
    assert md5_t()[0] == 0xD76AA478 and md5_t()[63] == 0xEB86D391
    assert sha1_k() == [0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6]
    assert _sha256(b"abc") == hashlib.sha256(b"abc").digest()
    assert sha224_initial()[0] == 0xC1059ED8 and sha384_initial()[0] == 0xCBBB9D5DC1059ED8
    assert sha512_initial()[0] == 0x6A09E667F3BCC908 and sha512_k()[79] == 0x6C44198C4A475817
    assert keccak_round_constants()[:2] == [1, 0x8082] and keccak_round_constants()[23] == 0x8000000080008008
    assert ripemd160_right_k() == [0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9]
    assert ripemd160_left_k() == [0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E]
    assert _blake2s(b"abc") == hashlib.blake2s(b"abc").digest()
    assert blake2b_parameter_word() == 0x6A09E667F2BDC948
    lanes = [0x0123456789ABCDEF, 0xFEDCBA9876543210]
    rotr = lambda x, n: (x >> n | x << (64 - n)) & (2**64 - 1)
    for bits in (16, 24):
        assert _shuffled(struct.pack("<2Q", *lanes), blake2b_rotation_shuffle(bits)) == \
            struct.pack("<2Q", *[rotr(x, bits) for x in lanes])
    assert ripemd128_right_k() == [0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0]
    assert _blake3_empty().hex() == "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"
    assert whirlpool_sbox()[:4] == [0x18, 0x23, 0xC6, 0xE8] and whirlpool_c0()[0] == 0x18186018C07830D8
    assert _fnv1a(b"a", FNV32[0], FNV32[1], 0xFFFFFFFF) == 0xE40C292C
    assert _fnv1a(b"a", FNV64[0], FNV64[1], 2**64 - 1) == 0xAF63DC4C8601EC8C
    assert _xxh32_empty() == 0x02CC5D05
    assert _murmur3_32(b"", 0) == 0 and _murmur3_32(b"", 1) == 0x514E28B7
