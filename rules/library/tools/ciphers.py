"""Tables and constants of block and stream ciphers, each computed from its definition where the
definition is algebraic, and checked against known answers."""

import struct

from exact import bit_matrix_apply, e_fixed, gf_inverse, gf_mul, gf_pow, isqrt, pi_fixed, root_fraction, solve_bit_matrix

AES_POLY = 0x11B


def _rotl8(x, n):
    return ((x << n) | (x >> (8 - n))) & 0xFF


def aes_sbox():
    box = []
    for x in range(256):
        b = gf_inverse(x, AES_POLY)
        box.append(b ^ _rotl8(b, 1) ^ _rotl8(b, 2) ^ _rotl8(b, 3) ^ _rotl8(b, 4) ^ 0x63)
    return box


def aes_inverse_sbox():
    box = aes_sbox()
    inverse = [0] * 256
    for x, s in enumerate(box):
        inverse[s] = x
    return inverse


def _word(b0, b1, b2, b3):
    return b0 << 24 | b1 << 16 | b2 << 8 | b3


def aes_te0():
    """Te0[x] = (2s, s, s, 3s) with s = S[x], most significant byte first."""
    m = lambda a, b: gf_mul(a, b, AES_POLY)
    return [_word(m(s, 2), s, s, m(s, 3)) for s in aes_sbox()]


def aes_td0():
    """Td0[x] = (14s, 9s, 13s, 11s) with s = InvS[x]."""
    m = lambda a, b: gf_mul(a, b, AES_POLY)
    return [_word(m(s, 14), m(s, 9), m(s, 13), m(s, 11)) for s in aes_inverse_sbox()]


def aes_round_constants():
    rcon, r = [], 1
    for _ in range(10):
        rcon.append(r)
        r = gf_mul(r, 2, AES_POLY)
    return rcon


def _aes128_encrypt(key, block):
    sbox, rcon = aes_sbox(), aes_round_constants()
    words = [list(key[i:i + 4]) for i in range(0, 16, 4)]
    for i in range(4, 44):
        t = list(words[i - 1])
        if i % 4 == 0:
            t = [sbox[b] for b in t[1:] + t[:1]]
            t[0] ^= rcon[i // 4 - 1]
        words.append([a ^ b for a, b in zip(words[i - 4], t)])
    state = [b ^ k for b, k in zip(block, sum(words[0:4], []))]
    for rnd in range(1, 11):
        state = [sbox[b] for b in state]
        state = [state[(i + 4 * (i % 4)) % 16] for i in range(16)]  # ShiftRows, column-major
        if rnd != 10:
            mixed = []
            for c in range(4):
                a = state[4 * c:4 * c + 4]
                m2 = [gf_mul(x, 2, AES_POLY) for x in a]
                mixed += [m2[i] ^ m2[(i + 1) % 4] ^ a[(i + 1) % 4] ^ a[(i + 2) % 4] ^ a[(i + 3) % 4] for i in range(4)]
            state = mixed
        state = [b ^ k for b, k in zip(state, sum(words[4 * rnd:4 * rnd + 4], []))]
    return bytes(state)


# DES, FIPS 46-3: tables as the standard prints them (1-based bit numbers, S-boxes row by row).
DES_IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22, 14, 6,
          64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
          61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
DES_E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
         16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
DES_P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
         2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
DES_PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3,
           60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37,
           29, 21, 13, 5, 28, 20, 12, 4]
DES_PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
           41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
DES_SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
DES_SBOXES = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]


def _permute(value, table, width):
    out = 0
    for position in table:
        out = out << 1 | (value >> (width - position) & 1)
    return out


def _des_sbox_output(box, six):
    """S-box `box` (0-7) on a 6-bit input b1..b6 (b1 the most significant): row b1b6, column b2-b5."""
    return DES_SBOXES[box][((six >> 4) & 2 | six & 1) * 16 + (six >> 1 & 0xF)]


def _des_subkeys(key):
    cd = _permute(key, DES_PC1, 64)
    c, d = cd >> 28, cd & 0xFFFFFFF
    subkeys = []
    for shift in DES_SHIFTS:
        c = ((c << shift) | (c >> (28 - shift))) & 0xFFFFFFF
        d = ((d << shift) | (d >> (28 - shift))) & 0xFFFFFFF
        subkeys.append(_permute(c << 28 | d, DES_PC2, 56))
    return subkeys


def _des_feistel(key, block, round_function, to_word=lambda half: half, from_word=lambda word: word):
    """DES with the halves kept in the layout to_word gives them during the rounds."""
    lr = _permute(block, DES_IP, 64)
    left, right = to_word(lr >> 32), to_word(lr & 0xFFFFFFFF)
    for k in _des_subkeys(key):
        left, right = right, left ^ round_function(right, k)
    final = [DES_IP.index(i) + 1 for i in range(1, 65)]
    return _permute(from_word(right) << 32 | from_word(left), final, 64)


def _rotl32(v, n):
    return (v << n | v >> (32 - n)) & 0xFFFFFFFF


def _des_encrypt(key, block):
    def f(right, k):
        x = _permute(right, DES_E, 32) ^ k
        s = 0
        for i in range(8):
            s = s << 4 | _des_sbox_output(i, x >> (42 - 6 * i) & 0x3F)
        return _permute(s, DES_P, 32)

    return _des_feistel(key, block, f)


def des_sp_tables(rotation=1):
    """The combined S-box and P tables SP1-SP8: SPn[x] = P(Sn(x) in its nibble), rotated left by
    `rotation` bits, indexed by the 6-bit S-box input as the standard numbers its bits. Code keeps
    the halves rotated the same way during the rounds: by one bit so that each S-box input is one
    contiguous field of a word, by three, or not at all."""
    return [[_rotl32(_permute(_des_sbox_output(box, x) << (28 - 4 * box), DES_P, 32), rotation) for x in range(64)]
            for box in range(8)]


# The rotations of the standard layout that code uses.
DES_SP_ROTATIONS = (1, 0, 3)


def _des_encrypt_sp(key, block, rotation):
    """DES through the SP tables, with the halves rotated left by `rotation` bits during the rounds."""
    sp = des_sp_tables(rotation)

    def f(right, k):
        # S-box i takes R's bits 4i .. 4i+5 (bit 0 being bit 32): rotating the unrotated half left
        # by 4i - 1 brings them to the top six bits.
        field = lambda i: _rotl32(right, (4 * i - 1 - rotation) % 32) >> 26
        return sum(sp[i][field(i) ^ (k >> (42 - 6 * i) & 0x3F)] for i in range(8))

    return _des_feistel(key, block, f, lambda half: _rotl32(half, rotation),
                        lambda word: _rotl32(word, (32 - rotation) % 32))


def _des_spread(half, rotation):
    """A 32-bit DES half in the layout of code that keeps its bits in reverse order and rotated:
    bit j of the standard numbering (1 the most significant) at bit (j + rotation) mod 32."""
    return sum(1 << (j + rotation) % 32 for j in range(1, 33) if half >> (32 - j) & 1)


def _des_unspread(word, rotation):
    return sum(1 << (32 - j) for j in range(1, 33) if word >> (j + rotation) % 32 & 1)


def _reverse6(x):
    return int(format(x, "06b")[::-1], 2)


def des_reversed_sp_tables(rotation):
    """The combined S-box and P tables for halves in the reversed layout: S-box i reads the 6-bit
    field at bit 4i + rotation (b1 lowest), so each table is indexed by that field as it stands."""
    return [[_des_spread(_permute(_des_sbox_output(box, _reverse6(x)) << (28 - 4 * box), DES_P, 32), rotation)
             for x in range(64)] for box in range(8)]


def _des_encrypt_reversed(key, block, rotation):
    """DES through the reversed-layout tables."""
    sp = des_reversed_sp_tables(rotation)

    def f(right, k):
        fields = [_rotl32(right, (32 - 4 * i - rotation) % 32) & 0x3F for i in range(8)]
        return sum(sp[i][fields[i] ^ _reverse6(k >> (42 - 6 * i) & 0x3F)] for i in range(8))

    return _des_feistel(key, block, f, lambda half: _des_spread(half, rotation),
                        lambda word: _des_unspread(word, rotation))


# The reversed layouts that code uses: standard bit j at bit j + 2 and at bit j - 2.
DES_REVERSED_ROTATIONS = (2, 30)


def _des_key_table_fields():
    """The register bits each key table reads: the bits of C (and D) that PC2 uses, in order, six
    per table, with C's (or D's) bit n at bit n - 1 of its register."""
    fields = []
    for offset in (0, 28):
        used = [n - 1 for n in range(1, 29) if n + offset in DES_PC2]
        fields += [used[i:i + 6] for i in range(0, 24, 6)]
    return fields


def _des_key_bit_place(m):
    """Where subkey bit m (1-48) goes in the two 16-bit halves the key tables fill: (table half,
    bit). The halves are later joined into a word for the even S-boxes, rotated left by 2, and one
    for the odd ones, rotated left by 6, so that each box's six key bits meet its field of the
    half in the reversed layout rotated by 2 (the odd boxes' field after rotating right by 4)."""
    box, e = (m - 1) // 6, (m - 1) % 6
    if box % 2 == 0:
        bit = (4 * box + e) % 32
        return (0, bit) if bit < 16 else (1, bit - 16)
    bit = (4 * box - 4 + e) % 32
    return (0, bit + 16) if bit < 16 else (1, bit)


def des_key_tables():
    """The key schedule tables for the reversed layout rotated by 2: table i's entry for a 6-bit
    index holds the subkey bits that those register bits give, placed as _des_key_bit_place says.
    Tables 0-3 read C and fill the first half, tables 4-7 read D and fill the second."""
    tables = []
    for i, fields in enumerate(_des_key_table_fields()):
        table = []
        for index in range(64):
            value = 0
            for q, bit in enumerate(fields):
                if index >> q & 1:
                    m = DES_PC2.index(bit + 1 + (28 if i >= 4 else 0)) + 1
                    half, at = _des_key_bit_place(m)
                    assert half == (i >= 4), "a key table would fill the other half"
                    value |= 1 << at
            table.append(value)
        tables.append(table)
    return tables


def _des_encrypt_key_tables(key, block):
    """DES with the subkeys made by the key tables from C and D held in the reversed layout, and
    the rounds through the reversed tables rotated by 2."""
    c = sum(1 << (n - 1) for n in range(1, 29) if key >> (64 - DES_PC1[n - 1]) & 1)
    d = sum(1 << (n - 1) for n in range(1, 29) if key >> (64 - DES_PC1[n + 27]) & 1)
    tables, fields, sp = des_key_tables(), _des_key_table_fields(), des_reversed_sp_tables(2)
    gather = lambda register, bits: sum((register >> bit & 1) << q for q, bit in enumerate(bits))
    subkeys = []
    for shift in DES_SHIFTS:
        c = (c >> shift | c << (28 - shift)) & 0xFFFFFFF
        d = (d >> shift | d << (28 - shift)) & 0xFFFFFFF
        s = sum(tables[i][gather(c, fields[i])] for i in range(4))
        t = sum(tables[i][gather(d, fields[i])] for i in range(4, 8))
        subkeys.append((_rotl32(t << 16 & 0xFFFFFFFF | s & 0xFFFF, 2), _rotl32(s >> 16 | t & 0xFFFF0000, 6)))
    lr = _permute(block, DES_IP, 64)
    left, right = _des_spread(lr >> 32, 2), _des_spread(lr & 0xFFFFFFFF, 2)
    for even, odd in subkeys:
        u, v = right ^ even, _rotl32(right ^ odd, 28)
        f = sum(sp[i][(v if i % 2 else u) >> (2 + 4 * (i - i % 2)) & 0x3F] for i in range(8))
        left, right = right, left ^ f
    final = [DES_IP.index(i) + 1 for i in range(1, 65)]
    return _permute(_des_unspread(right, 2) << 32 | _des_unspread(left, 2), final, 64)


def pi_words(count):
    """Hexadecimal digits of pi's fraction as 32-bit words: Blowfish's P-array and S-boxes."""
    fraction = pi_fixed(32 * count)
    return [(fraction >> (32 * (count - 1 - i))) & 0xFFFFFFFF for i in range(count)]


def blowfish_parray():
    return pi_words(18)


def blowfish_sbox0():
    return pi_words(18 + 256)[18:]


# Twofish: q0 and q1 are built from four 4-bit permutations each.
_TWOFISH_T = {
    0: [[8, 1, 7, 13, 6, 15, 3, 2, 0, 11, 5, 9, 14, 12, 10, 4],
        [14, 12, 11, 8, 1, 2, 3, 5, 15, 4, 10, 6, 7, 0, 9, 13],
        [11, 10, 5, 14, 6, 13, 9, 0, 12, 8, 15, 3, 2, 4, 7, 1],
        [13, 7, 15, 4, 1, 2, 6, 14, 9, 11, 3, 0, 8, 5, 12, 10]],
    1: [[2, 8, 11, 13, 15, 7, 6, 14, 3, 1, 9, 4, 0, 10, 12, 5],
        [1, 14, 2, 11, 4, 12, 3, 7, 6, 13, 10, 5, 15, 9, 0, 8],
        [4, 12, 7, 5, 1, 6, 9, 10, 0, 14, 13, 8, 2, 11, 3, 15],
        [11, 9, 5, 1, 12, 3, 13, 14, 6, 4, 7, 15, 2, 0, 8, 10]],
}


def twofish_q(which):
    t = _TWOFISH_T[which]
    ror4 = lambda x: ((x >> 1) | (x << 3)) & 0xF
    table = []
    for x in range(256):
        a0, b0 = x >> 4, x & 0xF
        a1, b1 = a0 ^ b0, (a0 ^ ror4(b0) ^ (8 * a0)) & 0xF
        a2, b2 = t[0][a1], t[1][b1]
        a3, b3 = a2 ^ b2, (a2 ^ ror4(b2) ^ (8 * a2)) & 0xF
        table.append(t[3][b3] << 4 | t[2][a3])
    return table


def camellia_sigma():
    """Sigma1..6: 64 bits of the fractions of sqrt(2, 3, 5, 7, 11, 13), from the fifth bit on."""
    return [root_fraction(p, 64, skip_bits=4) for p in (2, 3, 5, 7, 11, 13)]


# Camellia's s1 is affine-inverse-affine like SM4's: its first two published rows are used as they are.
CAMELLIA_SBOX1_ROWS = bytes.fromhex("70822cecb327c0e5e4855735ea0cae41" "23ef6b934519a521ed0e4f4e1d6592bd")


def camellia_sp_tables():
    """SP1110, SP0222, SP3033 and SP4404 over the known part of s1: s2 = s1 <<< 1, s3 = s1 >>> 1,
    s4(x) = s1(x <<< 1), each spread over the bytes that its name marks."""
    s1 = list(CAMELLIA_SBOX1_ROWS)
    rotl = lambda x, n: (x << n | x >> (8 - n)) & 0xFF
    s2, s3 = [rotl(v, 1) for v in s1], [rotl(v, 7) for v in s1]
    s4 = [s1[rotl(x, 1)] for x in range(16)]  # s1 is known up to 31, so s4 up to 15
    return ([_word(v, v, v, 0) for v in s1], [_word(0, v, v, v) for v in s2],
            [_word(v, 0, v, v) for v in s3], [_word(v, v, 0, v) for v in s4])


def sm4_ck():
    """CK_i: bytes (4i + j) * 7 mod 256."""
    return [_word(*[((4 * i + j) * 7) & 0xFF for j in range(4)]) for i in range(32)]


# SM4, ARIA and SEED publish their S-boxes as tables. ARIA's and SEED's are affine maps of a power
# in GF(2^8): that map is recovered from the first published row, checked against the rest of
# the row, and gives the whole table. SM4's has an inner affine map too, so its rules use its
# first two published rows as they are.
SM4_SBOX_ROW0 = bytes.fromhex("d690e9fecce13db716b614c228fb2c05")
SM4_SBOX_ROW1 = bytes.fromhex("2b679a762abe04c3aa44132649860699")
ARIA_SB2_ROW0 = bytes.fromhex("e24e54fc94c24acc620d6a463c4d8bd1")
SEED_S1_ROW0 = bytes.fromhex("a985d6d3541dac255d43181e51fcca63")
SEED_S2_ROW0 = bytes.fromhex("38e82da6cfdeb3b8af6055c7446f6b5b")


def _power_sbox(row0, exponent, poly):
    """S(x) = M * x^exponent + c, with M and c fitted to the first row. Fifteen equations for an
    8x8 bit matrix: the row must fit them all, and the result must be a permutation."""
    c = row0[0]
    powers = [gf_pow(x, exponent, poly) if x else 0 for x in range(256)]
    matrix = solve_bit_matrix([(powers[x], row0[x] ^ c) for x in range(1, 16)])
    box = [bit_matrix_apply(matrix, powers[x]) ^ c for x in range(256)]
    assert bytes(box[:16]) == row0, "the published row is no affine map of the power"
    assert sorted(box) == list(range(256)), "not a permutation"
    return box


def aria_sb2():
    return _power_sbox(ARIA_SB2_ROW0, 247, AES_POLY)


def aria_sb4():
    box = aria_sb2()
    inverse = [0] * 256
    for x, s in enumerate(box):
        inverse[s] = x
    return inverse


def seed_s1():
    return _power_sbox(SEED_S1_ROW0, 247, 0x163)


def seed_s2():
    return _power_sbox(SEED_S2_ROW0, 251, 0x163)


def seed_ss0():
    """SS0[x]: S1[x] masked by 0x3F, 0xCF, 0xF3, 0xFC, most significant byte first."""
    return [_word(s & 0x3F, s & 0xCF, s & 0xF3, s & 0xFC) for s in seed_s1()]


def sm4_sbox():
    # SM4's S-box is affine-inverse-affine; fitting an affine map to x^-1 alone does not capture
    # the inner affine map, so the two published rows are used as they are.
    return list(SM4_SBOX_ROW0 + SM4_SBOX_ROW1)


def rc5_magic(bits):
    """P = Odd((e - 2) * 2^w), Q = Odd((phi - 1) * 2^w)."""
    odd = lambda v: v if v & 1 else v + 1
    p = odd(e_fixed(bits) - (2 << bits))
    phi_minus_1 = (isqrt(5 << (2 * bits)) - (1 << bits)) // 2  # (sqrt(5) - 1) / 2 * 2^w
    return p, odd(phi_minus_1)


def rc5_key_table(bits, count):
    """The key schedule's starting table S[k] = P + kQ modulo 2^w, which code may keep precomputed."""
    p, q = rc5_magic(bits)
    return [(p + k * q) % 2**bits for k in range(count)]


def _rc5_encrypt(key, block, rounds=12):
    """RC5-32 with its key schedule started from rc5_key_table."""
    mask = 0xFFFFFFFF
    rotl = lambda x, n: ((x & mask) << (n & 31) | (x & mask) >> (32 - (n & 31))) & mask
    words = list(struct.unpack("<%dI" % (len(key) // 4), key))
    table = rc5_key_table(32, 2 * rounds + 2)
    a = b = i = j = 0
    for _ in range(3 * max(len(table), len(words))):
        a = table[i] = rotl(table[i] + a + b, 3)
        b = words[j] = rotl(words[j] + a + b, a + b)
        i, j = (i + 1) % len(table), (j + 1) % len(words)
    a, b = struct.unpack("<2I", block)
    a, b = (a + table[0]) & mask, (b + table[1]) & mask
    for r in range(1, rounds + 1):
        a = (rotl(a ^ b, b) + table[2 * r]) & mask
        b = (rotl(b ^ a, a) + table[2 * r + 1]) & mask
    return struct.pack("<2I", a, b)


def tea_delta():
    return rc5_magic(32)[1]


CHACHA_SIGMA = b"expand 32-byte k"
CHACHA_TAU = b"expand 16-byte k"


def chacha_words(text):
    return list(struct.unpack("<4I", text))


def verify():
    assert aes_sbox()[0x53] == 0xED and aes_te0()[0] == 0xC66363A5 and aes_td0()[0] == 0x51F4A750
    key = bytes(range(16))
    assert _aes128_encrypt(key, bytes.fromhex("00112233445566778899aabbccddeeff")) == \
        bytes.fromhex("69c4e0d86a7b0430d8cdb78070b4c55a")
    des_encryptions = [_des_encrypt, _des_encrypt_key_tables] + \
        [lambda k, b, r=r: _des_encrypt_sp(k, b, r) for r in DES_SP_ROTATIONS] + \
        [lambda k, b, r=r: _des_encrypt_reversed(k, b, r) for r in DES_REVERSED_ROTATIONS]
    for encrypt in des_encryptions:
        assert encrypt(0x133457799BBCDFF1, 0x0123456789ABCDEF) == 0x85E813540F0AB405
    assert blowfish_parray()[0] == 0x243F6A88 and blowfish_sbox0()[0] == 0xD1310BA6
    assert twofish_q(0)[:4] == [0xA9, 0x67, 0xB3, 0xE8] and twofish_q(1)[:4] == [0x75, 0xF3, 0xC6, 0xF4]
    assert camellia_sigma()[0] == 0xA09E667F3BCC908B
    assert camellia_sp_tables()[0][:2] == [0x70707000, 0x82828200] and camellia_sp_tables()[3][0] == 0x70700070
    assert sm4_ck()[:2] == [0x00070E15, 0x1C232A31]
    assert seed_ss0()[0] == 0x2989A1A8
    assert bytes(aria_sb4()[:4]) == bytes.fromhex("3068991b")
    assert rc5_magic(32) == (0xB7E15163, 0x9E3779B9)
    # Rivest's RC5-32/12/16 test vectors: the key and the plaintext of the second are the
    # ciphertext of the first.
    first = _rc5_encrypt(bytes(16), bytes(8))
    assert first.hex() == "21a5dbee154b8f6d"
    assert _rc5_encrypt(bytes.fromhex("915f4619be41b2516355a50110a9ce91"), first).hex() == "f7c013ac5b2b8952"
    assert rc5_magic(64) == (0xB7E151628AED2A6B, 0x9E3779B97F4A7C15)
