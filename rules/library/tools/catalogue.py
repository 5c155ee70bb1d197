"""Every rule of the library, by topic file, with what the bundled sample holds for it.

A sample entry is (kind, symbol, ...): ("array", symbol, width, values, order) a table in the
given byte order, ("text", symbol, text), or ("stores", symbol, width, values) a function that
stores the values one by one, so that they become immediates in code."""

import bignum as bn
import ciphers as cp
import digests as dg
import formats as fm
import prng
import struct
from yara_text import Rule, immediates, near, packed, single, table, together

LE, BE = "<", ">"


def block_ciphers():
    sbox, inverse = cp.aes_sbox(), cp.aes_inverse_sbox()
    te0, td0 = cp.aes_te0(), cp.aes_td0()
    rcon = cp.aes_round_constants()
    des_p0 = [p - 1 for p in cp.DES_P]
    des_sp, des_plain, des_rotated3 = (cp.des_sp_tables(r) for r in cp.DES_SP_ROTATIONS)
    des_reversed = [cp.des_reversed_sp_tables(r) for r in cp.DES_REVERSED_ROTATIONS]
    des_key = cp.des_key_tables()
    camellia_sp = cp.camellia_sp_tables()
    p32, q32 = cp.rc5_magic(32)
    p64, _ = cp.rc5_magic(64)
    rc5_table = cp.rc5_key_table(32, 44)
    delta = cp.tea_delta()
    sigma = cp.camellia_sigma()
    sigma_pairs = [half for s in sigma[:4] for half in (s >> 32, s & 0xFFFFFFFF)]
    sb2, sb4 = cp.aria_sb2(), cp.aria_sb4()
    return [
        (table("AES_SBox", "crypto aes", "AES S-box", sbox[:32], 1), []),
        (table("AES_Inverse_SBox", "crypto aes", "AES inverse S-box", inverse[:32], 1),
         [("array", "aes_inverse_sbox", 1, inverse, LE)]),
        (table("AES_Te0", "crypto aes", "AES encryption T-table Te0", te0[:8], 4),
         [("array", "aes_te0", 4, te0, LE), ("array", "aes_te0_be", 4, te0[:16], BE)]),
        (table("AES_Td0", "crypto aes", "AES decryption T-table Td0", td0[:8], 4),
         [("array", "aes_td0", 4, td0, LE)]),
        (Rule("AES_Round_Constants", "crypto aes", "AES key schedule round constants")
         .hex("bytes", bytes(rcon)).numbers([r << 24 for r in rcon], 4)
         .because("Needs the ten round constants in a row, as bytes or words: the powers of 2 in AES's field, "
                  "in an order no other table has."),
         [("array", "aes_rcon", 1, rcon, LE), ("array", "aes_rcon_words", 4, [r << 24 for r in rcon], LE)]),
        (Rule("DES_SBoxes", "crypto des", "DES S-boxes S1 and S5")
         .hex("s1", bytes(cp.DES_SBOXES[0][:32])).hex("s5", bytes(cp.DES_SBOXES[4][:32]))
         .because("Needs half of S1 or S5 in a row: 32 values of 0 to 15 in DES's own order."),
         [("array", "des_sboxes", 1, sum(cp.DES_SBOXES, []), LE)]),
        (Rule("DES_Permutations", "crypto des", "DES P-box and key permutations")
         .hex("p", bytes(cp.DES_P)).hex("p_from_zero", bytes(des_p0))
         .hex("ip", bytes(cp.DES_IP[:32])).hex("pc1", bytes(cp.DES_PC1[:32])).hex("pc2", bytes(cp.DES_PC2[:32]))
         .because("Needs one of DES's bit permutations, 32 bit numbers in a row in the standard's order: "
                  "no other cipher permutes its bits the same way."),
         [("array", "des_pbox", 1, cp.DES_P, LE), ("array", "des_pc1", 1, cp.DES_PC1, LE)]),
        (Rule("DES_SP_Tables", "crypto des", "DES combined S-box and P tables SP1-SP8 (in any of five bit layouts)")
         .numbers(des_sp[0][:8], 4, "sp1_").numbers(des_sp[4][:8], 4, "sp5_").numbers(des_sp[7][:8], 4, "sp8_")
         .numbers(des_plain[0][:8], 4, "plain_sp1_").numbers(des_plain[4][:8], 4, "plain_sp5_")
         .numbers(des_rotated3[0][:8], 4, "rotated3_sp1_").numbers(des_rotated3[4][:8], 4, "rotated3_sp5_")
         .numbers(des_reversed[0][0][:8], 4, "reversed_sp1_").numbers(des_reversed[0][4][:8], 4, "reversed_sp5_")
         .numbers(des_reversed[1][0][:8], 4, "reversed_rotated_sp1_")
         .numbers(des_reversed[1][4][:8], 4, "reversed_rotated_sp5_")
         .because("Needs eight entries of SP1, SP5 or SP8 in a row, in one of the layouts code keeps them in: "
                  "256 bits of DES's S-boxes through its P permutation."),
         [("array", "des_sp_tables", 4, sum(des_sp, []), LE), ("array", "des_sp5_be", 4, des_sp[4], BE),
          ("array", "des_sp_plain", 4, des_plain[4] + des_plain[0], LE),
          ("array", "des_sp_rotated3", 4, sum(des_rotated3, []), LE),
          ("array", "des_reversed_sp", 4, sum(des_reversed[0], []), LE),
          ("array", "des_reversed_rotated_sp1", 4, des_reversed[1][0], LE)]),
        (Rule("DES_Key_Tables", "crypto des", "DES key schedule tables for halves in the reversed bit layout")
         .numbers(des_key[0][:8], 4, "c_").numbers(des_key[4][:8], 4, "d_")
         .because("Needs eight entries of the first table for C or D in a row: 256 bits of PC2 in that layout."),
         [("array", "des_key_tables", 4, sum(des_key, []), LE)]),
        (table("Blowfish_PArray", "crypto blowfish", "Blowfish P-array (digits of pi)",
               cp.blowfish_parray()[:8], 4),
         [("array", "blowfish_parray", 4, cp.blowfish_parray(), LE),
          ("array", "blowfish_parray_be", 4, cp.blowfish_parray(), BE)]),
        (table("Blowfish_SBox", "crypto blowfish", "Blowfish S-box S0", cp.blowfish_sbox0()[:8], 4),
         [("array", "blowfish_sbox0", 4, cp.blowfish_sbox0(), LE)]),
        (Rule("Twofish_Q_Tables", "crypto twofish", "Twofish q0/q1 permutations")
         .hex("q0", bytes(cp.twofish_q(0)[:32])).hex("q1", bytes(cp.twofish_q(1)[:32]))
         .because("Needs the first 32 bytes of q0 or q1 in a row: 256 bits of Twofish's own permutations."),
         [("array", "twofish_q", 1, cp.twofish_q(0) + cp.twofish_q(1), LE)]),
        (Rule("Camellia_Sigma", "crypto camellia", "Camellia key schedule constants Sigma1-4")
         .numbers(sigma[:4], 8).hex("pairs_le", packed(sigma_pairs, 4, LE))
         .because("Needs Sigma1-4 in a row, as 64-bit words or their halves: 256 bits of square roots that only "
                  "Camellia takes from this place."),
         [("array", "camellia_sigma", 8, sigma, LE), ("array", "camellia_sigma_words", 4, sigma_pairs, LE)]),
        (Rule("Camellia_SBox", "crypto camellia", "Camellia S-box s1").hex("s1", cp.CAMELLIA_SBOX1_ROWS)
         .because("Needs the first 32 bytes of s1 in a row: 256 bits of Camellia's S-box."),
         [("array", "camellia_sbox1", 1, list(cp.CAMELLIA_SBOX1_ROWS), LE)]),
        (Rule("Camellia_SP_Tables", "crypto camellia", "Camellia combined S-box tables SP1110, SP0222, SP3033, SP4404")
         .numbers(camellia_sp[0][:8], 4, "sp1110_").numbers(camellia_sp[1][:8], 4, "sp0222_")
         .numbers(camellia_sp[2][:8], 4, "sp3033_").numbers(camellia_sp[3][:8], 4, "sp4404_")
         .because("Needs eight entries of one of the four tables in a row: 256 bits of s1 spread over words as "
                  "only Camellia spreads it."),
         [("array", "camellia_sp1110", 4, camellia_sp[0], LE), ("array", "camellia_sp3033_be", 4, camellia_sp[2], BE)]),
        (table("SM4_SBox", "crypto sm4", "SM4 S-box", cp.sm4_sbox(), 1),
         [("array", "sm4_sbox_start", 1, cp.sm4_sbox(), LE)]),
        (table("SM4_CK", "crypto sm4", "SM4 key schedule constants CK", cp.sm4_ck()[:8], 4),
         [("array", "sm4_ck", 4, cp.sm4_ck(), LE)]),
        (Rule("ARIA_SBoxes", "crypto aria", "ARIA S-boxes SB2/SB4")
         .hex("sb2", bytes(sb2[:32])).hex("sb4", bytes(sb4[:32]))
         .hex("sb2_words", packed([s << 24 | s << 8 | s for s in sb2[:8]], 4, LE))
         .because("Needs the first 32 bytes of SB2 or SB4, or eight SB2 words, in a row: 256 bits of ARIA's S-boxes."),
         [("array", "aria_sb2", 1, sb2, LE), ("array", "aria_sb4", 1, sb4, LE)]),
        (Rule("SEED_SBoxes", "crypto seed", "SEED S-boxes")
         .hex("s1", bytes(cp.seed_s1()[:32])).hex("s2", bytes(cp.seed_s2()[:32]))
         .numbers(cp.seed_ss0()[:8], 4, "ss0_")
         .because("Needs the first 32 bytes of S1 or S2, or eight SS0 words, in a row: 256 bits of SEED's S-boxes."),
         [("array", "seed_s1", 1, cp.seed_s1(), LE), ("array", "seed_ss0", 4, cp.seed_ss0(), LE)]),
        (near("RC5_RC6_Magic", "crypto rc5 rc6",
              "RC5/RC6 key schedule constant P with Q or P+Q close by (32-bit words), or the 64-bit P",
              p32, [q32, rc5_table[1]], 32, 128).hex("le64", packed([p64], 8, LE)).hex("be64", packed([p64], 8, BE))
         .also("$le64 or $be64")
         .because("Needs P with Q or P+Q within 128 bytes in one byte order, as the key schedule's code holds "
                  "them, or the 64-bit P: 64 bits that only RC5 and RC6 derive from e and the golden ratio."),
         [("stores", "rc5_key_setup", 4, [p32, q32]), ("stores", "rc6_key_setup_unrolled", 4, rc5_table[:2])]),
        (table("RC5_RC6_Key_Table", "crypto rc5 rc6", "RC5/RC6 precomputed key schedule table P + kQ",
               rc5_table[:8], 4),
         [("array", "rc6_key_table", 4, rc5_table, LE), ("array", "rc5_key_table_be", 4, rc5_table[:26], BE)]),
        (near("TEA_Delta", "crypto tea xtea",
              "TEA/XTEA delta 0x9E3779B9 with the decryption start sum 0xC6EF3720 close by",
              delta, [delta * 32 & 0xFFFFFFFF], 32, 256,
              centre_too=[-delta & 0xFFFFFFFF]),
         [("stores", "tea_delta_use", 4, [delta, delta * 32 & 0xFFFFFFFF])]),
    ]


def stream_ciphers():
    swapped = lambda text: packed(cp.chacha_words(text), 4, BE)
    return [
        (Rule("ChaCha_Salsa_Sigma", "crypto chacha salsa20", 'ChaCha/Salsa20 constant "expand 32-byte k"')
         .text("text", cp.CHACHA_SIGMA.decode()).hex("be", swapped(cp.CHACHA_SIGMA))
         .because("Needs the 16-byte text, or its words byte-swapped: the state constant that no other "
                  "algorithm spells."),
         [("text", "chacha_sigma", cp.CHACHA_SIGMA.decode())]),
        (Rule("ChaCha_Salsa_Tau", "crypto chacha salsa20", 'ChaCha/Salsa20 constant "expand 16-byte k"')
         .text("text", cp.CHACHA_TAU.decode()).hex("be", swapped(cp.CHACHA_TAU))
         .because("Needs the 16-byte text, or its words byte-swapped: the state constant that no other "
                  "algorithm spells."),
         [("array", "salsa_tau_be", 4, cp.chacha_words(cp.CHACHA_TAU), BE)]),
    ]


def md5_initial_values():
    """The initial values count as MD5's only beside MD5's own sine constants: SHA-1 and MD4 start
    from the same four words."""
    rule = Rule("MD5_Initial_Values", "crypto hash md5", "MD5 initial chaining values beside its sine constants") \
        .numbers(dg.md5_initial(), 4).hex("sha1_le", packed(dg.sha1_initial(), 4, LE), private=True) \
        .hex("sha1_be", packed(dg.sha1_initial(), 4, BE), private=True) \
        .because("Needs the four initial words in a row (not SHA-1's five) and three of MD5's first 16 sine "
                 "constants in the same byte order: MD4 and SHA-1 share the words but never the sines.")
    for i, t in enumerate(dg.md5_t()[:16]):
        rule.hex("t_le%d" % i, packed([t], 4, LE), private=True).hex("t_be%d" % i, packed([t], 4, BE), private=True)
    return rule.when("for any i in (1..#le) : (not $sha1_le at @le[i]) and 3 of ($t_le*) or\n"
                     "for any i in (1..#be) : (not $sha1_be at @be[i]) and 3 of ($t_be*)")


def blake2b_initial_values():
    """SHA-512's initial values are BLAKE2b's too: BLAKE2 needs evidence of its own beside them."""
    rows = dg.BLAKE2_SIGMA[1]
    return Rule("BLAKE2b_Initial_Values", "crypto hash blake2b",
                "BLAKE2b initial values beside its message permutation or rotations, or its parameter-block first word") \
        .numbers(dg.sha512_initial()[:4], 8).hex("sigma_bytes", bytes(rows), private=True) \
        .hex("sigma_words", packed(rows, 4, LE), private=True) \
        .hex("sigma_offsets", bytes(8 * r for r in rows), private=True) \
        .hex("rotate16", dg.blake2b_rotation_shuffle(16), private=True) \
        .hex("rotate24", dg.blake2b_rotation_shuffle(24), private=True) \
        .numbers([dg.blake2b_parameter_word()], 8, "parameter_") \
        .because("Needs the initial values with BLAKE2's second permutation row or the byte shuffles of its "
                 "rotations by 16 and 24, or the IV word XORed with the parameter block: SHA-512 has none.") \
        .when("($le or $be) and (any of ($sigma_*) or $rotate16 and $rotate24) or any of ($parameter_*)")


def ripemd160_constants():
    """RIPEMD-160's right line ends with a constant that RIPEMD-128 lacks, and its left line too."""
    shared, own = dg.ripemd128_right_k()[:3], [dg.ripemd160_right_k()[3], dg.ripemd160_left_k()[3]]
    rule = Rule("RIPEMD160_Constants", "crypto hash ripemd160",
                "RIPEMD-160 right-line constants with one of its own (0x7A6D76E9 or 0xA953FD4E)") \
        .because("Needs the three shared right-line constants and 0x7A6D76E9 or 0xA953FD4E in one byte order: "
                 "RIPEMD-128 has neither of the last two.")
    for order, suffix in ((LE, "le"), (BE, "be")):
        for i, v in enumerate(shared):
            rule.hex("shared_%s%d" % (suffix, i), packed([v], 4, order))
        for i, v in enumerate(own):
            rule.hex("own_%s%d" % (suffix, i), packed([v], 4, order))
    return rule.when("all of ($shared_le*) and any of ($own_le*) or all of ($shared_be*) and any of ($own_be*)")


def hashes():
    k512, rc = dg.sha512_k(), dg.keccak_round_constants()
    pairs = lambda vs: [h for v in vs for h in (v >> 32, v & 0xFFFFFFFF)]
    blake2_rows = sum(dg.BLAKE2_SIGMA[:2], [])
    blake3_rows = sum(dg.blake3_schedule()[:2], [])
    return [
        (md5_initial_values(), [("array", "md5_h", 4, dg.md5_initial(), LE)]),
        (table("MD5_T_Table", "crypto hash md5", "MD5 sine table T", dg.md5_t()[:8], 4),
         [("array", "md5_t", 4, dg.md5_t(), LE)]),
        (table("SHA1_Initial_Values", "crypto hash sha1 ripemd160", "SHA-1 (RIPEMD-160) initial hash values", dg.sha1_initial(), 4),
         [("array", "sha1_h", 4, dg.sha1_initial(), LE)]),
        (table("SHA1_Round_Constants", "crypto hash sha1", "SHA-1 round constants K", dg.sha1_k(), 4),
         [("array", "sha1_k_be", 4, dg.sha1_k(), BE)]),
        (table("SHA224_Initial_Values", "crypto hash sha224", "SHA-224 initial hash values",
               dg.sha224_initial(), 4), [("array", "sha224_h", 4, dg.sha224_initial(), LE)]),
        (table("SHA256_Initial_Values", "crypto hash sha256 blake2s blake3",
               "SHA-256 (BLAKE2s, BLAKE3) initial hash values", dg.sha256_initial(), 4),
         [("array", "sha256_h_be", 4, dg.sha256_initial(), BE)]),
        (table("SHA256_Round_Constants", "crypto hash sha256", "SHA-256 round constants K",
               dg.sha256_k()[:8], 4), []),
        (Rule("SHA384_Initial_Values", "crypto hash sha384", "SHA-384 initial hash values")
         .numbers(dg.sha384_initial()[:4], 8).hex("pairs_le", packed(pairs(dg.sha384_initial()[:4]), 4, LE))
         .because("Needs the first four 64-bit values in a row, or their halves: 256 bits that only SHA-384 "
                  "starts from."),
         [("array", "sha384_h", 8, dg.sha384_initial(), LE)]),
        (Rule("SHA512_Initial_Values", "crypto hash sha512 blake2b", "SHA-512 (BLAKE2b) initial hash values")
         .numbers(dg.sha512_initial()[:4], 8).hex("pairs_le", packed(pairs(dg.sha512_initial()[:4]), 4, LE))
         .because("Needs the first four 64-bit values in a row, or their halves: 256 bits that SHA-512 and "
                  "BLAKE2b alone start from."),
         [("array", "sha512_h_words", 4, pairs(dg.sha512_initial()), LE)]),
        (blake2b_initial_values(), [("array", "blake2b_iv", 8, dg.sha512_initial(), LE),
                                    ("array", "blake2b_parameter_word", 8, [dg.blake2b_parameter_word()], LE)]),
        (Rule("SHA512_Round_Constants", "crypto hash sha512 sha384", "SHA-512 round constants K")
         .numbers(k512[:4], 8).hex("pairs_le", packed(pairs(k512[:4]), 4, LE))
         .because("Needs the first four 64-bit round constants in a row, or their halves: 256 bits of cube roots "
                  "that SHA-512 and SHA-384 alone use."),
         [("array", "sha512_k", 8, k512, LE)]),
        (table("Keccak_Round_Constants", "crypto hash sha3 keccak", "SHA-3/Keccak round constants",
               rc[5:9], 8).numbers(rc[23:19:-1], 8, "reversed_"),
         [("array", "keccak_rc", 8, dg.keccak_round_constants(), LE),
          ("array", "keccak_rc_reversed", 8, dg.keccak_round_constants()[::-1], LE)]),
        (together("RIPEMD128_160_Constants", "crypto hash ripemd128 ripemd160",
                  "RIPEMD-128/RIPEMD-160 right-line constants (the three they share)", dg.ripemd128_right_k()[:3], 4)
         .because("Needs the three right-line constants that RIPEMD-128 and RIPEMD-160 share, anywhere in one byte "
                  "order: 96 bits that name both, since RIPEMD-128 has no constant of its own."),
         [("stores", "ripemd128_constants", 4, dg.ripemd128_right_k()[:3])]),
        (ripemd160_constants(), [("stores", "ripemd160_constants", 4, dg.ripemd160_right_k())]),
        (table("BLAKE2_Sigma", "crypto hash blake2", "BLAKE2 message permutation sigma", blake2_rows, 1),
         [("array", "blake2_sigma", 1, sum(dg.BLAKE2_SIGMA, []), LE)]),
        (Rule("BLAKE3_Message_Schedule", "crypto hash blake3", "BLAKE3 message permutation")
         .hex("schedule", bytes(blake3_rows)).hex("permutation", bytes(dg.BLAKE3_PERMUTATION))
         .because("Needs BLAKE3's permutation, or the first two rows of its schedule, in a row: an order of 0 to "
                  "15 that no other hash takes."),
         [("array", "blake3_schedule", 1, sum(dg.blake3_schedule(), []), LE)]),
        (table("Whirlpool_SBox", "crypto hash whirlpool", "Whirlpool S-box", dg.whirlpool_sbox()[:32], 1),
         [("array", "whirlpool_sbox", 1, dg.whirlpool_sbox(), LE)]),
        (table("Whirlpool_C0", "crypto hash whirlpool", "Whirlpool table C0", dg.whirlpool_c0()[:4], 8),
         [("array", "whirlpool_c0", 8, dg.whirlpool_c0()[:16], LE)]),
        (together("SipHash_Constants", "hash siphash", 'SipHash "somepseudorandomlygeneratedbytes" constants',
                  dg.siphash_constants(), 8), [("stores", "siphash_init", 8, dg.siphash_constants())]),
        (together("xxHash32_Primes", "hash xxhash", "xxHash32 primes", dg.XXH32_PRIMES, 4),
         [("stores", "xxh32_primes", 4, dg.XXH32_PRIMES)]),
        (together("xxHash64_Primes", "hash xxhash", "xxHash64 primes", dg.XXH64_PRIMES, 8),
         [("array", "xxh64_primes", 8, dg.XXH64_PRIMES, LE)]),
        (together("MurmurHash3_32_Constants", "hash murmurhash", "MurmurHash3 (32-bit) constants",
                  dg.MURMUR3_32, 4), [("stores", "murmur3_32_constants", 4, dg.MURMUR3_32)]),
        (together("MurmurHash3_128_Constants", "hash murmurhash", "MurmurHash3 (x64, 128-bit) constants",
                  dg.MURMUR3_128, 8), [("stores", "murmur3_128_constants", 8, dg.MURMUR3_128)]),
        (single("MurmurHash64A_Constant", "hash murmurhash", "MurmurHash64A multiplier 0xC6A4A7935BD1E995",
                [dg.MURMUR64A_M], 8), [("stores", "murmur64a_constant", 8, [dg.MURMUR64A_M])]),
        (together("FNV1_32_Constants", "hash fnv", "FNV-1 32-bit offset basis and prime", dg.FNV32, 4),
         [("stores", "fnv32_constants", 4, dg.FNV32)]),
        (single("FNV1_64_Offset_Basis", "hash fnv", "FNV-1 64-bit offset basis", dg.FNV64[:1], 8),
         [("stores", "fnv64_constants", 8, dg.FNV64)]),
    ]


def checksums():
    rules = []
    for name, desc, spec, count, symbol in (
            ("CRC16_IBM_Table", "CRC-16/IBM (ARC) table, polynomial 0xA001", fm.CRC16_IBM, 16, "crc16_ibm_table"),
            ("CRC16_CCITT_Table", "CRC-16/CCITT table, polynomial 0x1021", fm.CRC16_CCITT, 16, "crc16_ccitt_table"),
            ("CRC16_CCITT_Reflected_Table", "CRC-16/CCITT reflected (Kermit) table, polynomial 0x8408",
             fm.CRC16_CCITT_REFLECTED, 16, "crc16_kermit_table"),
            ("CRC32_Table", "CRC-32 table, polynomial 0xEDB88320", fm.CRC32, 8, "crc32_table"),
            ("CRC32_MSB_Table", "CRC-32 MSB-first (bzip2) table, polynomial 0x04C11DB7", fm.CRC32_MSB, 8,
             "crc32_msb_table"),
            ("CRC32C_Table", "CRC-32C (Castagnoli) table, polynomial 0x82F63B78", fm.CRC32C, 8, "crc32c_table"),
            ("CRC64_ECMA_Table", "CRC-64/ECMA-182 (XZ) table", fm.CRC64_ECMA, 4, "crc64_ecma_table")):
        width = spec[0] // 8
        full = fm.crc_table(*spec)
        rule = table(name, "checksum crc%d" % spec[0] if "32C" not in name else "checksum crc32c", desc,
                     full[:count], width)
        if name == "CRC64_ECMA_Table":
            rule.numbers(fm.crc_table(*fm.CRC64_ECMA_MSB)[:count], 8, "msb_")
        rules.append((rule, [("array", symbol, width, full, LE)]))
    rules[3][1].append(("array", "crc32_table_be", 4, fm.crc_table(*fm.CRC32)[:16], BE))
    rules += [
        (single("CRC64_ECMA_Polynomial", "checksum crc64", "CRC-64/ECMA-182 polynomial",
                [fm.CRC64_ECMA[1], fm.CRC64_ECMA_MSB[1]], 8), [("stores", "crc64_bitwise", 8, [fm.CRC64_ECMA[1]])]),
    ]
    return rules


def compression():
    lbase, lextra = fm.deflate_length_codes()
    dbase, dextra = fm.deflate_distance_codes()
    order = fm.DEFLATE_CODE_LENGTH_ORDER

    def forms(name, desc, values, inflate_values=None, small=True):
        rule = Rule(name, "compression deflate", desc).because(
            "Needs the whole table in a row, as bytes, 16-bit or 32-bit numbers: %d values in the order that "
            "Deflate's definition gives them." % len(values))
        if small:
            rule.hex("u8", bytes(values))
        rule.numbers(values, 2, "u16_").numbers(values, 4, "u32_")
        if inflate_values:
            rule.numbers(inflate_values, 2, "inflate_")
        return rule

    def distance_extra_bits():
        # Brotli's table runs on past Deflate's last pair, to 14, 14: such a run is not Deflate's.
        rule = forms("Deflate_Distance_Extra_Bits", "Deflate distance extra-bits table (not run on to 14, 14)", dextra,
                     [16 + b for b in dextra])
        longer = Rule("", "", "").numbers(dextra + [14, 14], 1).numbers(dextra + [14, 14], 2, "u16_") \
            .numbers(dextra + [14, 14], 4, "u32_")
        guards = []
        for line in longer.strings:
            ident = line.split()[0][1:]
            rule.strings.append(line.replace("$" + ident + " ", "$longer_" + ident + " ", 1) + " private")
            own = "u8" if ident == "bytes" else ident
            guards.append("for any i in (1..#%s) : (not $longer_%s at @%s[i])" % (own, ident, own))
        guards.append("any of ($inflate_*)")
        return rule.when(" or\n".join(guards))

    return [
        (forms("Deflate_Length_Base", "Deflate length base table", lbase, small=False),
         [("array", "deflate_length_base", 2, lbase, LE)]),
        (forms("Deflate_Distance_Base", "Deflate distance base table", dbase, small=False),
         [("array", "deflate_distance_base", 4, dbase, LE)]),
        (forms("Deflate_Length_Extra_Bits", "Deflate length extra-bits table", lextra,
               [16 + b for b in lextra[:28]]), [("array", "deflate_length_extra", 1, lextra, LE)]),
        (distance_extra_bits(), [("array", "deflate_distance_extra", 4, dextra, LE)]),
        (forms("Deflate_Code_Length_Order", "Deflate code length order", order),
         [("array", "deflate_order", 2, order, LE)]),
        (Rule("Zlib_Copyright", "compression zlib", "zlib deflate or inflate version banner")
         .regex("banner", r" (de|in)flate [0-9]\.[0-9]+\.[0-9]+(\.[0-9]+)? Copyright [0-9]")
         .because("Needs zlib's own banner, \"deflate\" or \"inflate\" with a version and \"Copyright\": "
                  "the line zlib compiles in, where prose only names its authors."),
         [("text", "zlib_banner", " deflate 1.2.13 Copyright 1995-2022 Jean-loup Gailly and Mark Adler ")]),
        (near("Zstandard_Magic", "compression zstd",
              "Zstandard frame magic with the dictionary or skippable-frame magic close by",
              fm.ZSTD_FRAME_MAGIC, [fm.ZSTD_DICTIONARY_MAGIC, fm.SKIPPABLE_FRAME_MAGIC], 32, 0x4000),
         [("stores", "zstd_magic", 4, [fm.ZSTD_FRAME_MAGIC, fm.SKIPPABLE_FRAME_MAGIC])]),
        (near("LZ4_Magic", "compression lz4", "LZ4 frame magic with the legacy or skippable-frame magic close by",
              fm.LZ4_FRAME_MAGIC, [fm.LZ4_LEGACY_MAGIC, fm.SKIPPABLE_FRAME_MAGIC], 32, 0x4000),
         [("stores", "lz4_magic", 4, [fm.LZ4_FRAME_MAGIC, fm.LZ4_LEGACY_MAGIC])]),
        (Rule("Bzip2_Stream_Magic", "compression bzip2",
              "bzip2 stream header followed by a block or end-of-stream magic")
         .wild("block", "42 5A 68 3?", fm.BZIP2_BLOCK_MAGIC).wild("end", "42 5A 68 3?", fm.BZIP2_END_MAGIC)
         .because("Needs \"BZh\" and a block size followed by the 48-bit block or end magic: the first bytes of "
                  "every bzip2 stream."),
         [("array", "bzip2_stream_start", 1, list(b"BZh9" + fm.BZIP2_BLOCK_MAGIC), LE)]),
        (table("Bzip2_Randomisation_Table", "compression bzip2", "bzip2 block randomisation table",
               fm.BZIP2_RANDOMISATION_START, 4),
         [("array", "bzip2_rnums", 4, fm.BZIP2_RANDOMISATION_START, LE)]),
        (Rule("XZ_Stream_Magic", "compression xz",
              "XZ stream header magic with its stream flags, or beside the footer magic")
         .hex("magic", fm.XZ_HEADER_MAGIC)
         .wild("stream", fm.XZ_HEADER_MAGIC.hex(" ").upper() + " 00 (00 | 01 | 04 | 0A)", b"")
         .when("$stream or for any i in (1..#magic) :\n"
               "    (uint16be(@magic[i] - 2) == 0x595A or uint16be(@magic[i] + 6) == 0x595A)")
         .because("Needs the six-byte magic with valid stream flags after it or the footer magic beside it: "
                  "how the format starts and ends its streams."),
         [("array", "xz_magic", 1, list(fm.XZ_HEADER_MAGIC + b"\x00\x01"), LE)]),
        (Rule("SevenZip_Signature", "compression sevenzip", "7z archive signature with its format version 0.x")
         .wild("signature", fm.SEVEN_ZIP_SIGNATURE.hex(" ").upper() + " 00 0?", b"")
         .because("Needs the six-byte signature with a major version 0 after it: the start of every 7z archive."),
         [("array", "sevenzip_signature", 1, list(fm.SEVEN_ZIP_SIGNATURE + b"\x00\x04"), LE)]),
    ]


def encodings():
    # A table of 64 characters is often kept without a terminator, with text right after it: the
    # standard alphabet counts wherever it lies.
    base64 = Rule("Base64_Alphabet", "encoding b64", "Base64 alphabet (the URL-safe one beside it)") \
        .text("standard", fm.BASE64_ALPHABET).text("url", fm.BASE64URL_ALPHABET) \
        .because("Needs the 64 characters ending in \"+/\": \"A-Za-z0-9-_\" counts only beside them, as alone "
                 "it is also a set of allowed name characters.") \
        .when("$standard or $url and $standard")
    without_l_o = fm.BASE32_WITHOUT_L_O_ALPHABET
    return [
        (base64, [("text", "base64_alphabet", fm.BASE64_ALPHABET),
                  ("text", "base64url_alphabet", fm.BASE64URL_ALPHABET)]),
        (Rule("Base32_Alphabet", "encoding base32", "Base32 alphabet").text("alphabet", fm.BASE32_ALPHABET)
         .because("Needs RFC 4648's 32 characters in a row: A to Z then 2 to 7 is that alphabet and nothing else."),
         [("text", "base32_alphabet", fm.BASE32_ALPHABET)]),
        (Rule("Base32_Alphabet_Without_L_O", "encoding base32", "Base32 alphabet without L and O (not RFC 4648's)")
         .text("upper", without_l_o).text("lower", without_l_o.lower())
         .because("Needs the 32 characters A to Z without L and O, then 2 to 9, in a row: an alphabet that "
                  "only a Base32 encoder lays out so."),
         [("text", "base32_without_l_o_alphabet", without_l_o)]),
        (Rule("Base58_Alphabet", "encoding base58", "Base58 alphabet").text("alphabet", fm.BASE58_ALPHABET)
         .because("Needs the 58 characters without 0, O, I and l in a row: that alphabet and nothing else."),
         [("text", "base58_alphabet", fm.BASE58_ALPHABET)]),
    ]


def big_numbers():
    def number(name, tags, desc, value, size, symbol, low=None):
        data = value.to_bytes(size, "big")
        part = data[-low:] if low else data  # the low bytes where the high ones are all ones
        rule = Rule(name, tags, desc).hex("be", part).hex("le", part[::-1]).because(
            "Needs the number's %d bytes in either byte order: a parameter of this group alone." % len(part))
        return rule, [("array", symbol, 1, list(data[::-1]), LE)]

    def limbs(name, tags, desc, split, size, code, symbol):
        rule = Rule(name, tags, desc).because(
            "Needs d, 2d or sqrt(-1) of the curve's field as %d-byte limbs in a row: 255 bits of Ed25519 in the "
            "form its field code keeps." % size)
        for ident, value in ed_values:
            for order, suffix in ((LE, "le"), (BE, "be")):
                rule.hex("%s_%s" % (ident, suffix), struct.pack(order + code * len(split(value)), *split(value)))
        d_limbs = [v & (2**(8 * size) - 1) for v in split(bn.ed25519_d())]
        return rule, [("array", symbol, size, d_limbs, LE)]

    def hex_text(name, tags, desc, values, symbol):
        rule = Rule(name, tags, desc).because(
            "Needs one of the parameters written out in hexadecimal digits: the whole number, which only this "
            "group has.")
        for ident, value, digits in values:
            rule.text(ident + "_lower", "%0*x" % (digits, value), "ascii")
            rule.text(ident + "_upper", "%0*X" % (digits, value), "ascii")
        first = "%0*X" % (values[0][2], values[0][1])
        return rule, [("text", symbol, first)]

    ed_values = [("d", bn.ed25519_d()), ("d2", 2 * bn.ed25519_d() % bn.CURVE25519_P),
                 ("sqrt_m1", bn.ed25519_sqrt_minus_one())]
    ed_x, ed_y = bn.ed25519_base_point()
    ed = [v.to_bytes(32, "big") for v in (ed_x, ed_y, bn.ed25519_d())]
    modp, ffdhe = bn.modp_prefix(32), bn.ffdhe_prefix(32)
    return [
        number("NIST_P256_B", "crypto bignum p256", "NIST P-256 curve coefficient b", bn.P256_B, 32, "p256_b"),
        number("NIST_P256_Order", "crypto bignum p256", "NIST P-256 group order", bn.P256_N, 32, "p256_order"),
        number("NIST_P384_B", "crypto bignum p384", "NIST P-384 curve coefficient b", bn.P384_B, 48, "p384_b"),
        number("NIST_P384_Order", "crypto bignum p384", "NIST P-384 group order", bn.P384_N, 48, "p384_order"),
        number("NIST_P521_Order", "crypto bignum p521", "NIST P-521 group order (its low 32 bytes)",
               bn.P521_N, 66, "p521_order", low=32),
        number("NIST_P521_B", "crypto bignum p521", "NIST P-521 curve coefficient b (its low 32 bytes)",
               bn.P521_B, 66, "p521_b", low=32),
        number("Secp256k1_Order", "crypto bignum secp256k1", "secp256k1 group order", bn.SECP256K1_N, 32,
               "secp256k1_order"),
        number("Secp256k1_Base_Point", "crypto bignum secp256k1", "secp256k1 base point x", bn.SECP256K1_G[0], 32,
               "secp256k1_gx"),
        number("Curve25519_Prime", "crypto bignum curve25519", "Curve25519 field prime 2^255-19",
               bn.CURVE25519_P, 32, "curve25519_prime"),
        number("Ed25519_Order", "crypto bignum curve25519 ed25519",
               "Curve25519/Ed25519 group order 2^252 + 27742317777372353535851937790883648493",
               bn.ED25519_L, 32, "ed25519_order"),
        limbs("Ed25519_Radix51_Constants", "crypto bignum ed25519",
              "Ed25519 constants d, 2d and sqrt(-1) as radix-2^51 limbs", bn.radix51_limbs, 8, "Q", "ed25519_d_radix51"),
        limbs("Ed25519_Radix25_Constants", "crypto bignum ed25519",
              "Ed25519 constants d, 2d and sqrt(-1) as radix-2^25.5 limbs", bn.radix25_5_limbs, 4, "i",
              "ed25519_d_radix25"),
        (Rule("Ed25519_Constants", "crypto bignum curve25519 ed25519", "Ed25519 base point and curve constant d")
         .hex("x_be", ed[0]).hex("x_le", ed[0][::-1]).hex("y_be", ed[1]).hex("y_le", ed[1][::-1])
         .hex("d_be", ed[2]).hex("d_le", ed[2][::-1])
         .because("Needs the base point's x or y, or d, as 32 bytes in either byte order: numbers of the "
                  "Edwards form of the curve."),
         [("array", "ed25519_base_x", 1, list(ed[0][::-1]), LE)]),
        (Rule("MODP_DH_Prime", "crypto bignum dh", "RFC 2409/3526 MODP Diffie-Hellman prime")
         .hex("be", modp).hex("le", modp[::-1])
         .because("Needs the 32 top bytes that every MODP prime shares, in either byte order: 64 ones, then pi."),
         [("array", "modp_1536", 1, list(bn.modp_prime(1536, 741804).to_bytes(192, "big")), LE)]),
        (Rule("FFDHE_DH_Prime", "crypto bignum dh", "RFC 7919 FFDHE Diffie-Hellman prime")
         .hex("be", ffdhe).hex("le", ffdhe[::-1])
         .because("Needs the 32 top bytes that every FFDHE prime shares, in either byte order: 64 ones, then e."),
         [("array", "ffdhe_prefix_le", 1, list(bn.ffdhe_prefix(64)[::-1]), LE)]),
        hex_text("NIST_P256_Hex", "crypto bignum p256", "NIST P-256 parameters as hexadecimal text",
                 [("p", bn.P256_P, 64), ("n", bn.P256_N, 64), ("b", bn.P256_B, 64), ("gx", bn.P256_G[0], 64)],
                 "p256_hex"),
        hex_text("NIST_P384_Hex", "crypto bignum p384", "NIST P-384 parameters as hexadecimal text",
                 [("p", bn.P384_P, 96), ("n", bn.P384_N, 96), ("b", bn.P384_B, 96), ("gx", bn.P384_G[0], 96)],
                 "p384_hex"),
        hex_text("NIST_P521_Hex", "crypto bignum p521", "NIST P-521 parameters as hexadecimal text",
                 [("n", bn.P521_N, 131), ("b", bn.P521_B, 130), ("gx", bn.P521_G[0], 130)], "p521_hex"),
        hex_text("Secp256k1_Hex", "crypto bignum secp256k1", "secp256k1 parameters as hexadecimal text",
                 [("n", bn.SECP256K1_N, 64), ("gx", bn.SECP256K1_G[0], 64)], "secp256k1_hex"),
        hex_text("Curve25519_Hex", "crypto bignum curve25519", "Curve25519 prime 2^255-19 as hexadecimal text",
                 [("p", bn.CURVE25519_P, 64)], "curve25519_hex"),
        hex_text("Ed25519_Hex", "crypto bignum ed25519", "Ed25519 constants d (or -d) and order as hexadecimal text",
                 [("d", bn.ed25519_d(), 64), ("minus_d", bn.CURVE25519_P - bn.ed25519_d(), 64),
                  ("order", bn.ED25519_L, 64)], "ed25519_hex"),
        hex_text("DH_Prime_Hex", "crypto bignum dh", "MODP/FFDHE Diffie-Hellman prime as hexadecimal text",
                 [("modp", int.from_bytes(modp, "big"), 64), ("ffdhe", int.from_bytes(ffdhe, "big"), 64)], "dh_hex"),
    ]


def prngs():
    # Code keeps the tempering masks as immediates side by side; the matrix constant may sit in a
    # table of another segment, so it is not needed.
    mt = near("MT19937_Constants", "prng mt19937", "Mersenne Twister MT19937 tempering masks close together",
              prng.MT19937_TEMPER_B, [prng.MT19937_TEMPER_C, prng.MT19937_MATRIX_A], 32, 128)
    return [
        (mt, [("stores", "mt19937_constants", 4, [prng.MT19937_INIT_MULTIPLIER, prng.MT19937_MATRIX_A,
                                                  prng.MT19937_TEMPER_B, prng.MT19937_TEMPER_C])]),
        (single("MT19937_64_Constant", "prng mt19937", "Mersenne Twister MT19937-64 matrix constant",
                [prng.MT19937_64_MATRIX_A], 8), [("stores", "mt19937_64_constant", 8, [prng.MT19937_64_MATRIX_A])]),
        (together("PCG_Constants", "prng pcg", "PCG/MMIX 64-bit LCG multiplier and increment",
                  [prng.PCG_MULTIPLIER, prng.PCG_INCREMENT], 8)
         .because("Needs the multiplier and the default increment in one byte order: std::mt19937_64 seeds "
                  "with the same multiplier but never adds that increment."),
         [("stores", "pcg_constants", 8, [prng.PCG_MULTIPLIER, prng.PCG_INCREMENT])]),
    ]


def code_immediates():
    sigma, tau = cp.chacha_words(cp.CHACHA_SIGMA), cp.chacha_words(cp.CHACHA_TAU)
    return [
        (immediates("MD5_Initial_Values_Immediates", "crypto hash md4 md5 sha1 ripemd160",
                    "MD4/MD5 (SHA-1, RIPEMD-160) initial values as code immediates", dg.md5_initial(), 32, 64), []),
        (immediates("SHA1_Initial_Values_Immediates", "crypto hash sha1 ripemd160",
                    "SHA-1 (RIPEMD-160) initial values as code immediates",
                    dg.sha1_initial(), 32, 80, centre=4), [("stores", "sha1_init", 4, dg.sha1_initial())]),
        (immediates("SHA224_Initial_Values_Immediates", "crypto hash sha224",
                    "SHA-224 initial values as code immediates", dg.sha224_initial(), 32, 128,
                    partner=dg.sha384_initial()[0] >> 32),
         [("stores", "sha224_init", 4, dg.sha224_initial())]),
        (immediates("SHA256_Initial_Values_Immediates", "crypto hash sha256 blake2s blake3",
                    "SHA-256 (BLAKE2s, BLAKE3) initial values as code immediates", dg.sha256_initial(), 32, 128,
                    partner=dg.sha512_initial()[0] & 0xFFFFFFFF),
         []),
        (immediates("SHA384_Initial_Values_Immediates", "crypto hash sha384",
                    "SHA-384 initial values as code immediates", dg.sha384_initial(), 64, 256),
         [("stores", "sha384_init", 8, dg.sha384_initial())]),
        (immediates("SHA512_Initial_Values_Immediates", "crypto hash sha512 blake2b",
                    "SHA-512 (BLAKE2b) initial values as code immediates", dg.sha512_initial(), 64, 256),
         [("stores", "sha512_init", 8, dg.sha512_initial())]),
        (immediates("SHA256_Round_Constants_Immediates", "crypto hash sha224 sha256",
                    "SHA-256 first round constants as code immediates", dg.sha256_k()[:8], 32, 512,
                    partner=dg.sha512_k()[0] & 0xFFFFFFFF),
         [("stores", "sha256_round_constants", 4, dg.sha256_k()[:8])]),
        (immediates("SHA512_Round_Constants_Immediates", "crypto hash sha384 sha512",
                    "SHA-512 first round constants as code immediates", dg.sha512_k()[:8], 64, 1024),
         [("stores", "sha512_round_constants", 8, dg.sha512_k()[:8])]),
        (immediates("MD5_T_Immediates", "crypto hash md5", "MD5 first-round constants as code immediates",
                    dg.md5_t()[:8], 32, 256, centre=4), [("stores", "md5_round1_constants", 4, dg.md5_t()[:8])]),
        (immediates("ChaCha_Sigma_Immediates", "crypto chacha salsa20",
                    'ChaCha/Salsa20 "expand 32-byte k" as code immediates', sigma, 32, 64, centre=2),
         [("stores", "chacha_init", 4, sigma)]),
        (immediates("ChaCha_Tau_Immediates", "crypto chacha salsa20",
                    'ChaCha/Salsa20 "expand 16-byte k" as code immediates', tau, 32, 64, centre=2),
         [("stores", "salsa_tau_init", 4, tau)]),
        (together("SHA1_Round_Constants_Code", "crypto hash sha1", "SHA-1 round constants K (each anywhere)",
                  dg.sha1_k(), 4), [("stores", "sha1_round_constants", 4, dg.sha1_k())]),
    ]


TOPICS = [
    ("crypto/block_ciphers.yar", "Block ciphers: S-boxes, T-tables, permutations and magic constants.",
     block_ciphers),
    ("crypto/stream_ciphers.yar", "Stream ciphers: the ChaCha/Salsa20 constants.", stream_ciphers),
    ("crypto/hashes.yar", "Hash functions: initial values, round constants, permutations and primes.", hashes),
    ("crypto/bignum.yar", "Big numbers: elliptic-curve primes and orders, Diffie-Hellman primes.", big_numbers),
    ("checksums.yar", "Checksums: CRC tables and polynomials.", checksums),
    ("compression.yar", "Compression: deflate tables and format markers.", compression),
    ("encodings.yar", "Text encodings: alphabets.", encodings),
    ("prng.yar", "Pseudo-random number generators.", prngs),
    ("immediates.yar", "Constants that code builds as immediates, found close together with area.scan.",
     code_immediates),
]
