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
    des_sp = cp.des_sp_tables()
    des_reversed = [cp.des_reversed_sp_tables(r) for r in cp.DES_REVERSED_ROTATIONS]
    des_key = cp.des_key_tables()
    camellia_sp = cp.camellia_sp_tables()
    p32, q32 = cp.rc5_magic(32)
    p64, _ = cp.rc5_magic(64)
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
         .hex("bytes", bytes(rcon)).numbers([r << 24 for r in rcon], 4),
         [("array", "aes_rcon", 1, rcon, LE), ("array", "aes_rcon_words", 4, [r << 24 for r in rcon], LE)]),
        (Rule("DES_SBoxes", "crypto des", "DES S-boxes S1 and S5")
         .hex("s1", bytes(cp.DES_SBOXES[0][:32])).hex("s5", bytes(cp.DES_SBOXES[4][:32])),
         [("array", "des_sboxes", 1, sum(cp.DES_SBOXES, []), LE)]),
        (Rule("DES_Permutations", "crypto des", "DES P-box and key permutations")
         .hex("p", bytes(cp.DES_P)).hex("p_from_zero", bytes(des_p0))
         .hex("ip", bytes(cp.DES_IP[:32])).hex("pc1", bytes(cp.DES_PC1[:32])).hex("pc2", bytes(cp.DES_PC2[:32])),
         [("array", "des_pbox", 1, cp.DES_P, LE), ("array", "des_pc1", 1, cp.DES_PC1, LE)]),
        (Rule("DES_SP_Tables", "crypto des", "DES combined S-box and P tables SP1-SP8 (in any of three bit layouts)")
         .numbers(des_sp[0][:8], 4, "sp1_").numbers(des_sp[4][:8], 4, "sp5_").numbers(des_sp[7][:8], 4, "sp8_")
         .numbers(des_reversed[0][0][:8], 4, "reversed_sp1_").numbers(des_reversed[0][4][:8], 4, "reversed_sp5_")
         .numbers(des_reversed[1][0][:8], 4, "reversed_rotated_sp1_")
         .numbers(des_reversed[1][4][:8], 4, "reversed_rotated_sp5_"),
         [("array", "des_sp_tables", 4, sum(des_sp, []), LE), ("array", "des_sp5_be", 4, des_sp[4], BE),
          ("array", "des_reversed_sp", 4, sum(des_reversed[0], []), LE),
          ("array", "des_reversed_rotated_sp1", 4, des_reversed[1][0], LE)]),
        (Rule("DES_Key_Tables", "crypto des", "DES key schedule tables for halves in the reversed bit layout")
         .numbers(des_key[0][:8], 4, "c_").numbers(des_key[4][:8], 4, "d_"),
         [("array", "des_key_tables", 4, sum(des_key, []), LE)]),
        (table("Blowfish_PArray", "crypto blowfish", "Blowfish P-array (digits of pi)",
               cp.blowfish_parray()[:8], 4),
         [("array", "blowfish_parray", 4, cp.blowfish_parray(), LE),
          ("array", "blowfish_parray_be", 4, cp.blowfish_parray(), BE)]),
        (table("Blowfish_SBox", "crypto blowfish", "Blowfish S-box S0", cp.blowfish_sbox0()[:8], 4),
         [("array", "blowfish_sbox0", 4, cp.blowfish_sbox0(), LE)]),
        (Rule("Twofish_Q_Tables", "crypto twofish", "Twofish q0/q1 permutations")
         .hex("q0", bytes(cp.twofish_q(0)[:32])).hex("q1", bytes(cp.twofish_q(1)[:32])),
         [("array", "twofish_q", 1, cp.twofish_q(0) + cp.twofish_q(1), LE)]),
        (Rule("Camellia_Sigma", "crypto camellia", "Camellia key schedule constants Sigma1-4")
         .numbers(sigma[:4], 8).hex("pairs_le", packed(sigma_pairs, 4, LE)),
         [("array", "camellia_sigma", 8, sigma, LE), ("array", "camellia_sigma_words", 4, sigma_pairs, LE)]),
        (Rule("Camellia_SBox", "crypto camellia", "Camellia S-box s1").hex("s1", cp.CAMELLIA_SBOX1_ROWS),
         [("array", "camellia_sbox1", 1, list(cp.CAMELLIA_SBOX1_ROWS), LE)]),
        (Rule("Camellia_SP_Tables", "crypto camellia", "Camellia combined S-box tables SP1110, SP0222, SP3033, SP4404")
         .numbers(camellia_sp[0][:8], 4, "sp1110_").numbers(camellia_sp[1][:8], 4, "sp0222_")
         .numbers(camellia_sp[2][:8], 4, "sp3033_").numbers(camellia_sp[3][:8], 4, "sp4404_"),
         [("array", "camellia_sp1110", 4, camellia_sp[0], LE), ("array", "camellia_sp3033_be", 4, camellia_sp[2], BE)]),
        (table("SM4_SBox", "crypto sm4", "SM4 S-box", cp.sm4_sbox(), 1),
         [("array", "sm4_sbox_start", 1, cp.sm4_sbox(), LE)]),
        (table("SM4_CK", "crypto sm4", "SM4 key schedule constants CK", cp.sm4_ck()[:8], 4),
         [("array", "sm4_ck", 4, cp.sm4_ck(), LE)]),
        (Rule("ARIA_SBoxes", "crypto aria", "ARIA S-boxes SB2/SB4")
         .hex("sb2", bytes(sb2[:32])).hex("sb4", bytes(sb4[:32]))
         .hex("sb2_words", packed([s << 24 | s << 8 | s for s in sb2[:8]], 4, LE)),
         [("array", "aria_sb2", 1, sb2, LE), ("array", "aria_sb4", 1, sb4, LE)]),
        (Rule("SEED_SBoxes", "crypto seed", "SEED S-boxes")
         .hex("s1", bytes(cp.seed_s1()[:32])).hex("s2", bytes(cp.seed_s2()[:32]))
         .numbers(cp.seed_ss0()[:8], 4, "ss0_"),
         [("array", "seed_s1", 1, cp.seed_s1(), LE), ("array", "seed_ss0", 4, cp.seed_ss0(), LE)]),
        (near("RC5_RC6_Magic", "crypto rc5 rc6", "RC5/RC6 key schedule constants P and Q (32-bit words) close together",
              p32, [q32], 32, 128).hex("le64", packed([p64], 8, LE)).hex("be64", packed([p64], 8, BE))
         .also("$le64 or $be64"),
         [("stores", "rc5_key_setup", 4, [p32, q32])]),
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
         .text("text", cp.CHACHA_SIGMA.decode()).hex("be", swapped(cp.CHACHA_SIGMA)),
         [("text", "chacha_sigma", cp.CHACHA_SIGMA.decode())]),
        (Rule("ChaCha_Salsa_Tau", "crypto chacha salsa20", 'ChaCha/Salsa20 constant "expand 16-byte k"')
         .text("text", cp.CHACHA_TAU.decode()).hex("be", swapped(cp.CHACHA_TAU)),
         [("array", "salsa_tau_be", 4, cp.chacha_words(cp.CHACHA_TAU), BE)]),
    ]


def hashes():
    k512, rc = dg.sha512_k(), dg.keccak_round_constants()
    pairs = lambda vs: [h for v in vs for h in (v >> 32, v & 0xFFFFFFFF)]
    blake2_rows = sum(dg.BLAKE2_SIGMA[:2], [])
    blake3_rows = sum(dg.blake3_schedule()[:2], [])
    return [
        (Rule("MD5_Initial_Values", "crypto hash md4 md5",
              "MD4/MD5 initial chaining values (not followed by SHA-1's fifth word)")
         .numbers(dg.md5_initial(), 4).hex("sha1_le", packed(dg.sha1_initial(), 4, LE), private=True)
         .hex("sha1_be", packed(dg.sha1_initial(), 4, BE), private=True)
         .when("for any i in (1..#le) : (not $sha1_le at @le[i]) or\nfor any i in (1..#be) : (not $sha1_be at @be[i])"),
         [("array", "md5_h", 4, dg.md5_initial(), LE)]),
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
         .numbers(dg.sha384_initial()[:4], 8).hex("pairs_le", packed(pairs(dg.sha384_initial()[:4]), 4, LE)),
         [("array", "sha384_h", 8, dg.sha384_initial(), LE)]),
        (Rule("SHA512_Initial_Values", "crypto hash sha512 blake2b", "SHA-512 (BLAKE2b) initial hash values")
         .numbers(dg.sha512_initial()[:4], 8).hex("pairs_le", packed(pairs(dg.sha512_initial()[:4]), 4, LE)),
         [("array", "sha512_h_words", 4, pairs(dg.sha512_initial()), LE)]),
        (Rule("BLAKE2b_Initial_Values", "crypto hash blake2b",
              "SHA-512's initial values in a segment without SHA-512's round constants: BLAKE2b's")
         .numbers(dg.sha512_initial()[:4], 8).numbers(k512[:4], 8, "k_").hex("k_pairs", packed(pairs(k512[:4]), 4, LE))
         .when("($le or $be) and not any of ($k_*)"),
         [("array", "blake2b_iv", 8, dg.sha512_initial(), LE)]),
        (Rule("SHA512_Round_Constants", "crypto hash sha512 sha384", "SHA-512 round constants K")
         .numbers(k512[:4], 8).hex("pairs_le", packed(pairs(k512[:4]), 4, LE)),
         [("array", "sha512_k", 8, k512, LE)]),
        (table("Keccak_Round_Constants", "crypto hash sha3 keccak", "SHA-3/Keccak round constants",
               rc[5:9], 8).numbers(rc[23:19:-1], 8, "reversed_"),
         [("array", "keccak_rc", 8, dg.keccak_round_constants(), LE),
          ("array", "keccak_rc_reversed", 8, dg.keccak_round_constants()[::-1], LE)]),
        (together("RIPEMD160_Constants", "crypto hash ripemd160", "RIPEMD-160 right-line constants",
                  dg.ripemd160_right_k(), 4), [("stores", "ripemd160_constants", 4, dg.ripemd160_right_k())]),
        (table("BLAKE2_Sigma", "crypto hash blake2", "BLAKE2 message permutation sigma", blake2_rows, 1),
         [("array", "blake2_sigma", 1, sum(dg.BLAKE2_SIGMA, []), LE)]),
        (Rule("BLAKE3_Message_Schedule", "crypto hash blake3", "BLAKE3 message permutation")
         .hex("schedule", bytes(blake3_rows)).hex("permutation", bytes(dg.BLAKE3_PERMUTATION)),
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
        rule = Rule(name, "compression deflate", desc)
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
        (Rule("Zlib_Copyright", "compression zlib", "zlib copyright banner")
         .text("gailly", "Jean-loup Gailly").text("adler", "Mark Adler").when("$gailly and $adler"),
         [("text", "zlib_banner", " deflate 1.0 Copyright 1995 Jean-loup Gailly and Mark Adler ")]),
        (near("Zstandard_Magic", "compression zstd",
              "Zstandard frame magic with the dictionary or skippable-frame magic close by",
              fm.ZSTD_FRAME_MAGIC, [fm.ZSTD_DICTIONARY_MAGIC, fm.SKIPPABLE_FRAME_MAGIC], 32, 0x4000),
         [("stores", "zstd_magic", 4, [fm.ZSTD_FRAME_MAGIC, fm.SKIPPABLE_FRAME_MAGIC])]),
        (near("LZ4_Magic", "compression lz4", "LZ4 frame magic with the legacy or skippable-frame magic close by",
              fm.LZ4_FRAME_MAGIC, [fm.LZ4_LEGACY_MAGIC, fm.SKIPPABLE_FRAME_MAGIC], 32, 0x4000),
         [("stores", "lz4_magic", 4, [fm.LZ4_FRAME_MAGIC, fm.LZ4_LEGACY_MAGIC])]),
        (Rule("Bzip2_Stream_Magic", "compression bzip2",
              "bzip2 stream header followed by a block or end-of-stream magic")
         .wild("block", "42 5A 68 3?", fm.BZIP2_BLOCK_MAGIC).wild("end", "42 5A 68 3?", fm.BZIP2_END_MAGIC),
         [("array", "bzip2_stream_start", 1, list(b"BZh9" + fm.BZIP2_BLOCK_MAGIC), LE)]),
        (table("Bzip2_Randomisation_Table", "compression bzip2", "bzip2 block randomisation table",
               fm.BZIP2_RANDOMISATION_START, 4),
         [("array", "bzip2_rnums", 4, fm.BZIP2_RANDOMISATION_START, LE)]),
        (Rule("XZ_Stream_Magic", "compression xz",
              "XZ stream header magic with its stream flags, or beside the footer magic")
         .hex("magic", fm.XZ_HEADER_MAGIC)
         .wild("stream", fm.XZ_HEADER_MAGIC.hex(" ").upper() + " 00 (00 | 01 | 04 | 0A)", b"")
         .when("$stream or for any i in (1..#magic) :\n"
               "    (uint16be(@magic[i] - 2) == 0x595A or uint16be(@magic[i] + 6) == 0x595A)"),
         [("array", "xz_magic", 1, list(fm.XZ_HEADER_MAGIC + b"\x00\x01"), LE)]),
        (Rule("SevenZip_Signature", "compression sevenzip", "7z archive signature with its format version 0.x")
         .wild("signature", fm.SEVEN_ZIP_SIGNATURE.hex(" ").upper() + " 00 0?", b""),
         [("array", "sevenzip_signature", 1, list(fm.SEVEN_ZIP_SIGNATURE + b"\x00\x04"), LE)]),
    ]


def encodings():
    return [
        (Rule("Base64_Alphabet", "encoding b64", "Base64 alphabet")
         .text("standard", fm.BASE64_ALPHABET).text("url", fm.BASE64URL_ALPHABET),
         [("text", "base64_alphabet", fm.BASE64_ALPHABET)]),
        (Rule("Base32_Alphabet", "encoding base32", "Base32 alphabet").text("alphabet", fm.BASE32_ALPHABET),
         [("text", "base32_alphabet", fm.BASE32_ALPHABET)]),
        (Rule("Base58_Alphabet", "encoding base58", "Base58 alphabet").text("alphabet", fm.BASE58_ALPHABET),
         [("text", "base58_alphabet", fm.BASE58_ALPHABET)]),
    ]


def big_numbers():
    def number(name, tags, desc, value, size, symbol, low=None):
        data = value.to_bytes(size, "big")
        part = data[-low:] if low else data  # the low bytes where the high ones are all ones
        rule = Rule(name, tags, desc).hex("be", part).hex("le", part[::-1])
        return rule, [("array", symbol, 1, list(data[::-1]), LE)]

    def limbs(name, tags, desc, split, size, code, symbol):
        rule = Rule(name, tags, desc)
        for ident, value in ed_values:
            for order, suffix in ((LE, "le"), (BE, "be")):
                rule.hex("%s_%s" % (ident, suffix), struct.pack(order + code * len(split(value)), *split(value)))
        d_limbs = [v & (2**(8 * size) - 1) for v in split(bn.ed25519_d())]
        return rule, [("array", symbol, size, d_limbs, LE)]

    def hex_text(name, tags, desc, values, symbol):
        rule = Rule(name, tags, desc)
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
        number("Ed25519_Order", "crypto bignum ed25519", "Ed25519 group order 2^252 + 27742317777372353535851937790883648493",
               bn.ED25519_L, 32, "ed25519_order"),
        limbs("Ed25519_Radix51_Constants", "crypto bignum ed25519",
              "Ed25519 constants d, 2d and sqrt(-1) as radix-2^51 limbs", bn.radix51_limbs, 8, "Q", "ed25519_d_radix51"),
        limbs("Ed25519_Radix25_Constants", "crypto bignum ed25519",
              "Ed25519 constants d, 2d and sqrt(-1) as radix-2^25.5 limbs", bn.radix25_5_limbs, 4, "i",
              "ed25519_d_radix25"),
        (Rule("Ed25519_Constants", "crypto bignum curve25519 ed25519", "Ed25519 base point and curve constant d")
         .hex("x_be", ed[0]).hex("x_le", ed[0][::-1]).hex("y_be", ed[1]).hex("y_le", ed[1][::-1])
         .hex("d_be", ed[2]).hex("d_le", ed[2][::-1]),
         [("array", "ed25519_base_x", 1, list(ed[0][::-1]), LE)]),
        (Rule("MODP_DH_Prime", "crypto bignum dh", "RFC 2409/3526 MODP Diffie-Hellman prime")
         .hex("be", modp).hex("le", modp[::-1]),
         [("array", "modp_1536", 1, list(bn.modp_prime(1536, 741804).to_bytes(192, "big")), LE)]),
        (Rule("FFDHE_DH_Prime", "crypto bignum dh", "RFC 7919 FFDHE Diffie-Hellman prime")
         .hex("be", ffdhe).hex("le", ffdhe[::-1]),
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
        (single("PCG_Multiplier", "prng pcg", "PCG/MMIX 64-bit LCG multiplier 6364136223846793005",
                [prng.PCG_MULTIPLIER], 8),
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
                    dg.md5_t()[:8], 32, 256), [("stores", "md5_round1_constants", 4, dg.md5_t()[:8])]),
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
