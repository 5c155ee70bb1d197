// What the library finds: each constant of the bundled sample exactly where the sample keeps it,
// the constants that real system libraries carry, and nothing in bytes that hold none.
#include <cstring>
#include <random>
#include <set>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "elf_symbols.hpp"
#include "tests/support/engine_harness.hpp"
#include "tests/support/paths.hpp"

using namespace engine_harness;
using namespace rules_library;

namespace {

using RuleSet = std::set<std::string>;

// Every sample symbol that holds constants, with the rules that its bytes alone must give. Where a
// symbol gives more than its own rule, the constants really are shared.
const std::vector<std::pair<std::string, RuleSet>> sampleSymbols = {
    {"aes_sbox", {"AES_SBox"}},
    {"aes_inverse_sbox", {"AES_Inverse_SBox"}},
    {"aes_te0", {"AES_Te0"}},
    {"aes_te0_be", {"AES_Te0"}},
    {"aes_td0", {"AES_Td0"}},
    {"aes_rcon", {"AES_Round_Constants"}},
    {"aes_rcon_words", {"AES_Round_Constants"}},
    {"aria_sb2", {"ARIA_SBoxes"}},
    {"aria_sb4", {"ARIA_SBoxes"}},
    {"blowfish_parray", {"Blowfish_PArray"}},
    {"blowfish_parray_be", {"Blowfish_PArray"}},
    {"blowfish_sbox0", {"Blowfish_SBox"}},
    {"camellia_sigma", {"Camellia_Sigma"}},
    {"camellia_sigma_words", {"Camellia_Sigma"}},
    {"des_sboxes", {"DES_SBoxes"}},
    {"des_pbox", {"DES_Permutations"}},
    {"des_pc1", {"DES_Permutations"}},
    {"des_sp_tables", {"DES_SP_Tables"}},
    {"des_sp5_be", {"DES_SP_Tables"}},
    {"des_reversed_sp", {"DES_SP_Tables"}},
    {"des_reversed_rotated_sp1", {"DES_SP_Tables"}},
    {"des_sp_plain", {"DES_SP_Tables"}},
    {"des_sp_rotated3", {"DES_SP_Tables"}},
    {"des_key_tables", {"DES_Key_Tables"}},
    {"camellia_sbox1", {"Camellia_SBox"}},
    {"camellia_sp1110", {"Camellia_SP_Tables"}},
    {"camellia_sp3033_be", {"Camellia_SP_Tables"}},
    {"seed_s1", {"SEED_SBoxes"}},
    {"seed_ss0", {"SEED_SBoxes"}},
    {"sm4_sbox_start", {"SM4_SBox"}},
    {"sm4_ck", {"SM4_CK"}},
    {"twofish_q", {"Twofish_Q_Tables"}},
    {"rc5_key_setup", {"RC5_RC6_Magic"}}, // RC5's Q is TEA's delta, which alone proves no TEA
    {"rc6_key_setup_unrolled", {"RC5_RC6_Magic"}},
    // The table starts with P and P+Q side by side, as the key schedule's code holds them.
    {"rc6_key_table", {"RC5_RC6_Key_Table", "RC5_RC6_Magic"}},
    {"rc5_key_table_be", {"RC5_RC6_Key_Table", "RC5_RC6_Magic"}},
    {"tea_delta_use", {"TEA_Delta"}},
    {"chacha_sigma", {"ChaCha_Salsa_Sigma"}}, // the text is no set of immediates
    {"chacha_init", {"ChaCha_Sigma_Immediates"}},
    {"salsa_tau_be", {"ChaCha_Salsa_Tau"}},
    {"salsa_tau_init", {"ChaCha_Tau_Immediates"}},
    {"md5_init", {"MD5_Initial_Values_Immediates"}},
    {"md5_t", {"MD5_T_Table"}},
    {"md5_round1_constants", {"MD5_T_Immediates"}},
    {"md5_h", {}}, // MD4 and SHA-1 start from the same words: without MD5's sines beside them, no row
    {"sha1_h", {"SHA1_Initial_Values"}}, // starts with MD5's values, but the fifth word makes it SHA-1
    {"sha1_init", {"MD5_Initial_Values_Immediates", "SHA1_Initial_Values_Immediates"}},
    {"sha1_k_be", {"SHA1_Round_Constants", "SHA1_Round_Constants_Code"}},
    {"sha1_round_constants", {"SHA1_Round_Constants_Code"}},
    {"sha224_h", {"SHA224_Initial_Values"}},
    {"sha224_init", {"SHA224_Initial_Values_Immediates"}},
    {"sha256_h_be", {"SHA256_Initial_Values"}},
    {"sha256_init", {"SHA256_Initial_Values_Immediates"}},
    {"sha256_k", {"SHA256_Round_Constants"}},
    // SHA-224's and SHA-256's values are halves of SHA-384's and SHA-512's: not reported there.
    {"sha384_h", {"SHA384_Initial_Values"}},
    {"sha384_init", {"SHA384_Initial_Values_Immediates"}},
    {"sha512_h_words", {"SHA512_Initial_Values"}},
    {"blake2b_iv", {"SHA512_Initial_Values"}}, // SHA-512's values too: alone, no BLAKE2b
    {"blake2b_parameter_word", {"BLAKE2b_Initial_Values"}},
    {"sha256_round_constants", {"SHA256_Round_Constants_Immediates"}},
    {"sha512_round_constants", {"SHA512_Round_Constants_Immediates"}},
    {"sha512_init", {"SHA512_Initial_Values_Immediates"}},
    {"sha512_k", {"SHA512_Round_Constants"}},
    {"keccak_rc", {"Keccak_Round_Constants"}},
    {"keccak_rc_reversed", {"Keccak_Round_Constants"}},
    {"ripemd160_constants", {"RIPEMD128_160_Constants", "RIPEMD160_Constants"}},
    {"ripemd128_constants", {"RIPEMD128_160_Constants"}},
    {"blake2_sigma", {"BLAKE2_Sigma"}},
    {"blake3_schedule", {"BLAKE3_Message_Schedule"}},
    {"whirlpool_sbox", {"Whirlpool_SBox"}},
    {"whirlpool_c0", {"Whirlpool_C0"}},
    {"siphash_init", {"SipHash_Constants"}},
    {"xxh32_primes", {"xxHash32_Primes"}},
    {"xxh64_primes", {"xxHash32_Primes", "xxHash64_Primes"}}, // XXH32's primes are XXH64's upper halves
    {"murmur3_32_constants", {"MurmurHash3_32_Constants"}},
    {"murmur3_128_constants", {"MurmurHash3_128_Constants"}},
    {"murmur64a_constant", {"MurmurHash64A_Constant"}},
    {"fnv32_constants", {"FNV1_32_Constants"}},
    {"fnv64_constants", {"FNV1_64_Offset_Basis"}},
    {"crc16_ibm_table", {"CRC16_IBM_Table"}},
    {"crc16_ccitt_table", {"CRC16_CCITT_Table"}},
    {"crc16_kermit_table", {"CRC16_CCITT_Reflected_Table"}},
    {"crc32_table", {"CRC32_Table"}},
    {"crc32_table_be", {"CRC32_Table"}},
    {"crc32_msb_table", {"CRC32_MSB_Table"}},
    {"crc32c_table", {"CRC32C_Table"}},
    {"crc64_ecma_table", {"CRC64_ECMA_Table", "CRC64_ECMA_Polynomial"}}, // a CRC table holds its polynomial
    {"crc64_bitwise", {"CRC64_ECMA_Polynomial"}},
    {"deflate_length_base", {"Deflate_Length_Base"}},
    {"deflate_distance_base", {"Deflate_Distance_Base"}},
    {"deflate_length_extra", {"Deflate_Length_Extra_Bits"}},
    {"deflate_distance_extra", {"Deflate_Distance_Extra_Bits"}},
    {"deflate_order", {"Deflate_Code_Length_Order"}},
    {"zlib_banner", {"Zlib_Copyright"}},
    {"zstd_magic", {"Zstandard_Magic"}},
    {"lz4_magic", {"LZ4_Magic"}},
    {"xz_magic", {"XZ_Stream_Magic"}},
    {"sevenzip_signature", {"SevenZip_Signature"}},
    {"bzip2_stream_start", {"Bzip2_Stream_Magic"}},
    {"bzip2_rnums", {"Bzip2_Randomisation_Table"}},
    {"base64_alphabet", {"Base64_Alphabet"}},
    {"base64url_alphabet", {}}, // also a set of name characters: alone, no row
    {"base32_alphabet", {"Base32_Alphabet"}},
    {"base32_without_l_o_alphabet", {"Base32_Alphabet_Without_L_O"}},
    {"base58_alphabet", {"Base58_Alphabet"}},
    {"p256_b", {"NIST_P256_B"}},
    {"p256_order", {"NIST_P256_Order"}},
    {"p384_b", {"NIST_P384_B"}},
    {"p384_order", {"NIST_P384_Order"}},
    {"p521_order", {"NIST_P521_Order"}},
    {"p521_b", {"NIST_P521_B"}},
    {"secp256k1_order", {"Secp256k1_Order"}},
    {"secp256k1_gx", {"Secp256k1_Base_Point"}},
    {"curve25519_prime", {"Curve25519_Prime"}},
    {"ed25519_order", {"Ed25519_Order"}},
    {"ed25519_d_radix51", {"Ed25519_Radix51_Constants"}},
    {"ed25519_d_radix25", {"Ed25519_Radix25_Constants"}},
    {"p256_hex", {"NIST_P256_Hex"}},
    {"p384_hex", {"NIST_P384_Hex"}},
    {"p521_hex", {"NIST_P521_Hex"}},
    {"secp256k1_hex", {"Secp256k1_Hex"}},
    {"curve25519_hex", {"Curve25519_Hex"}},
    {"ed25519_hex", {"Ed25519_Hex"}},
    {"dh_hex", {"DH_Prime_Hex"}},
    {"ed25519_base_x", {"Ed25519_Constants"}},
    {"modp_1536", {"MODP_DH_Prime"}},
    {"ffdhe_prefix_le", {"FFDHE_DH_Prime"}},
    {"mt19937_constants", {"MT19937_Constants"}},
    {"mt19937_64_constant", {"MT19937_64_Constant"}},
    {"pcg_constants", {"PCG_Constants"}},
};

// Drops the offsets and keeps the rule names in a set, so that a whole result can be compared with
// an expected one and a failure prints both.
RuleSet namesOf(const Matches &matches) {
    RuleSet names;
    for (const auto &match : matches)
        names.insert(match.first);
    return names;
}

// Holds the library compiled once for the suite, as compiling it for each test would repeat the
// same work. The tests only read the rules, so their order does not matter.
class RuleLibraryScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        compiled =
            new Compiled(compileRulesFile(testing_support::sourceDir() + "/rules/library/default.yar"));
    }
    // The rules are destroyed here and not by a static destructor. GoogleTest tears down a suite
    // before its global environments, whereas static destructors run after main has returned, when
    // an environment that finalises the engine has already done so.
    static void TearDownTestSuite() {
        delete compiled;
        compiled = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, which is why scan may use the
    // rules without a check of its own.
    void SetUp() override { ASSERT_NE(compiled->rules, nullptr); }

    static Matches scan(const std::string &bytes) { return scanBytes(compiled->rules.get(), bytes); }

    // An absent library comes back as an empty string instead of an error, which leaves it to the
    // caller to decide whether to skip. The folder is the one that Debian and its relatives use
    // for x86-64 libraries.
    static std::string systemLibrary(const std::string &name) {
        std::string path = "/usr/lib/x86_64-linux-gnu/" + name;
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? testing_support::readFile(path) : std::string();
    }

    static Compiled *compiled;
};

Compiled *RuleLibraryScan::compiled = nullptr;

TEST_F(RuleLibraryScan, EachSampleSymbolGivesExactlyItsRules) {
    std::string sample = testing_support::readFile(QUARRY_SAMPLE_PATH);
    auto symbols = symbolFileRanges(sample);
    // Each symbol's bytes are cut out and scanned alone, so a rule cannot lean on evidence that a
    // neighbouring symbol happens to supply. The comparison is exact: a missing rule fails and so
    // does an extra one. An entry with an empty set, such as md5_h, states that its bytes must
    // give no row.
    for (const auto &[symbol, expected] : sampleSymbols) {
        SCOPED_TRACE(symbol);
        auto range = symbols.find(symbol);
        // Must be fatal, as the next statement dereferences the iterator. The test therefore ends
        // at the first symbol that the sample lacks.
        ASSERT_NE(range, symbols.end()) << "the sample has no such symbol";
        // The end of a range is exclusive, so the difference is the length: a range from 0x3010 to
        // 0x3110 gives 256 bytes.
        std::string bytes = sample.substr(range->second.begin, range->second.end - range->second.begin);
        EXPECT_EQ(namesOf(scan(bytes)), expected);
    }
}

TEST_F(RuleLibraryScan, WholeSampleGivesEveryRuleWithMatchesOnlyInsideConstants) {
    std::string sample = testing_support::readFile(QUARRY_SAMPLE_PATH);
    auto symbols = symbolFileRanges(sample);
    // The file is scanned as one block from its first byte, so match offsets are file offsets and
    // can be compared directly with the ranges from symbolFileRanges.
    Matches matches = scan(sample);

    RuleSet library;
    for (const YR_RULE *rule : allRules(compiled->rules.get()))
        library.insert(rule->identifier);
    // Equality with the full list of rules means that a rule added to the library needs constants
    // in the sample before this test passes again.
    EXPECT_EQ(namesOf(matches), library) << "every rule has its constants in the sample";

    // main may inline the sample's own init functions.
    std::vector<FileRange> constants = {symbols["main"]};
    // Indexing with a name the sample lacks gives the default range from 0 to 0, which contains no
    // offset. A missing symbol thus adds no room for matches, and those that would have been in it
    // are reported below.
    for (const auto &entry : sampleSymbols)
        constants.push_back(symbols[entry.first]);
    for (const auto &[rule, offsets] : matches) {
        for (uint64_t offset : offsets) {
            bool inside = false;
            // The ranges are in no particular order and may overlap, so all are tried and one hit
            // is enough. Only the start of a match is tested, not its end.
            for (const auto &range : constants)
                inside = inside || range.contains(offset);
            EXPECT_TRUE(inside) << rule << " matched at file offset " << offset << " outside the constants";
        }
    }
}

// Immediates are found when all values of the set but one are near the first, in either byte order,
// and not where the values form a table.
TEST_F(RuleLibraryScan, ImmediatesNeedAllButOneValueCloseByAndNoTable) {
    // Surrounds the pieces with 256 filler bytes of 0x90, the x86 no-operation, on each side.
    // Pieces are appended as C strings and would be cut at a zero byte, so none of them may
    // contain one.
    auto code = [](std::initializer_list<const char *> pieces) {
        std::string bytes(0x100, '\x90');
        for (const char *piece : pieces)
            bytes += piece;
        return bytes + std::string(0x100, '\x90');
    };
    // Four x86 stores of a 32-bit immediate to [rdi], [rdi+4], [rdi+8] and [rdi+12]. The immediate
    // is little-endian, so the bytes 01 23 45 67 at the end of the first are the value 0x67452301.
    const char *a = "\xC7\x07\x01\x23\x45\x67", *b = "\xC7\x47\x04\x89\xAB\xCD\xEF";
    const char *c = "\xC7\x47\x08\xFE\xDC\xBA\x98", *d = "\xC7\x47\x0C\x76\x54\x32\x10";
    // Stores eax at [rdi+12], the place of the fourth value, without an immediate. It stands for a
    // value that the code built in some other way.
    const char *fromRegister = "\x89\x47\x0C";
    // The cases mark the limits of the rule. Three immediates of four are enough, two are not.
    // Eighty filler bytes between the first store and the rest lose the row, although the other
    // three still lie together. The same sixteen value bytes with no instructions between them are
    // a table and must not count. The last case has the values with their most significant byte
    // first.
    struct Case {
        const char *what;
        std::string bytes;
        bool found;
    } cases[] = {
        {"all four stores", code({a, b, c, d}), true},
        {"in another order", code({d, b, a, c}), true},
        {"one built otherwise", code({a, b, c, fromRegister}), true},
        {"two built otherwise", code({a, b, fromRegister, fromRegister}), false},
        {"the others too far", code({a, std::string(80, '\x90').c_str(), b, c, d}), false},
        {"a table", code({"\x01\x23\x45\x67\x89\xAB\xCD\xEF\xFE\xDC\xBA\x98\x76\x54\x32\x10"}), false},
        {"big-endian stores",
         code({"\x20\xBC\x67\x45\x23\x01", "\x21\x7C\xEF\xCD\xAB\x89", "\x21\x7C\x98\xBA\xDC\xFE",
               "\x21\x7C\x10\x32\x54\x76"}),
         true},
    };
    // Asks about this one rule only; other rows that the same bytes may give do not affect the
    // result.
    for (const auto &test : cases)
        EXPECT_EQ(namesOf(scan(test.bytes)).count("MD5_Initial_Values_Immediates"), test.found ? 1u : 0u)
            << test.what;
}

// Constants that other algorithms or plain text share give a row only beside evidence of the
// algorithm's own.
TEST_F(RuleLibraryScan, SharedConstantsNeedEvidenceOfTheirOwn) {
    // Takes the first width bytes of each value as they lie in memory. On a little-endian host
    // 0x67452301 with width 4 becomes 01 23 45 67, and a 64-bit constant needs width 8 to be kept
    // whole. The width must not exceed 8, the size of the value being read.
    auto words = [](std::initializer_list<uint64_t> values, size_t width) {
        std::string bytes;
        for (uint64_t value : values)
            bytes += std::string(reinterpret_cast<const char *>(&value), width);
        return bytes;
    };
    // Puts 64 zero bytes before, between and after the pieces, so that they lie near each other
    // without touching. The pieces are std::string here, not C strings, because several of them
    // contain zero bytes.
    auto block = [](std::initializer_list<std::string> pieces) {
        std::string bytes(64, '\0');
        for (const std::string &piece : pieces)
            bytes += piece + std::string(64, '\0');
        return bytes;
    };
    // MD4 and SHA-1 begin with these four words too, so they cannot prove MD5 by themselves.
    const std::string md5Initial = words({0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476}, 4);
    // The first three entries of MD5's sine table, the integer part of 2^32 times |sin(i)| for i =
    // 1, 2 and 3. They belong to MD5 and so settle what the initial words leave open.
    const std::string md5Sines = words({0xD76AA478, 0xE8C7B756, 0x242070DB}, 4);
    // The first four of SHA-512's eight initial values. BLAKE2b starts from the same ones, so its
    // rule needs something more beside them.
    const std::string sha512Initial =
        words({0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B, 0xA54FF53A5F1D36F1}, 8);
    // The length is given because the eleventh byte is zero; without it the string would end after
    // ten bytes.
    const std::string blake2Sigma1("\x0E\x0A\x04\x08\x09\x0F\x0D\x06\x01\x0C\x00\x02\x0B\x07\x05\x03", 16);
    // The byte shuffles that rotate 64-bit lanes right by 16 and by 24 bits.
    const std::string rotate16("\x02\x03\x04\x05\x06\x07\x00\x01\x0A\x0B\x0C\x0D\x0E\x0F\x08\x09", 16);
    // Byte i of a lane is taken from byte (i + 3) mod 8, which moves the lane right by three
    // bytes, or 24 bits. The second lane repeats the pattern with 8 added. The shuffle for 16 bits
    // does the same with 2 in place of 3.
    const std::string rotate24("\x03\x04\x05\x06\x07\x00\x01\x02\x0B\x0C\x0D\x0E\x0F\x08\x09\x0A", 16);
    const std::string pcgMultiplier = words({6364136223846793005u}, 8);
    // RIPEMD-128 uses these three as well. Only with 0x7A6D76E9 beside them, as in the later case,
    // do they point to RIPEMD-160.
    const std::string ripemdShared = words({0x50A28BE6, 0x5C4DD124, 0x6D703EF3}, 4);
    // The 62 characters that the standard and the URL alphabets have in common. The two that
    // follow decide the case: "+/" makes the Base64 table, while "-_" is also how a set of name
    // characters ends.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Most cases come in pairs, the shared bytes alone and then with the evidence that should turn
    // the row on. Each names the rule it is about. For BLAKE2b either the permutation or both
    // rotations will do, but a single rotation will not, so that case sits between the two that
    // succeed.
    struct Case {
        const char *what;
        std::string bytes;
        std::string rule;
        bool found;
    } cases[] = {
        {"MD5's initial words alone", block({md5Initial}), "MD5_Initial_Values", false},
        {"MD5's initial words beside its sines", block({md5Initial, md5Sines}), "MD5_Initial_Values", true},
        {"SHA-512's initial values alone", block({sha512Initial}), "BLAKE2b_Initial_Values", false},
        {"beside BLAKE2's permutation", block({sha512Initial, blake2Sigma1}), "BLAKE2b_Initial_Values", true},
        {"beside one of BLAKE2b's rotations", block({sha512Initial, rotate16}), "BLAKE2b_Initial_Values",
         false},
        {"beside both", block({sha512Initial, rotate16, rotate24}), "BLAKE2b_Initial_Values", true},
        {"the 64-bit LCG multiplier alone", block({pcgMultiplier}), "PCG_Constants", false},
        {"with PCG's increment", block({pcgMultiplier, words({1442695040888963407u}, 8)}), "PCG_Constants",
         true},
        {"RIPEMD's shared constants", block({ripemdShared}), "RIPEMD160_Constants", false},
        {"with RIPEMD-160's own", block({ripemdShared, words({0x7A6D76E9}, 4)}), "RIPEMD160_Constants", true},
        {"the alphabet as a table", block({letters + "+/"}), "Base64_Alphabet", true},
        {"a table with text right after it", block({letters + "+/KMGTPE"}), "Base64_Alphabet", true},
        {"a set of name characters", block({letters + "-_"}), "Base64_Alphabet", false},
        {"a set of URL characters", block({letters + "-_.~"}), "Base64_Alphabet", false},
        {"zlib's authors in prose", block({"written by Jean-loup Gailly and Mark Adler."}), "Zlib_Copyright",
         false},
        {"zlib's banner", block({" inflate 1.2.13 Copyright 1995-2022 Mark Adler "}), "Zlib_Copyright", true},
    };
    // Looks up the named rule alone, since the shared constants may rightly give rows for other
    // algorithms: SHA-512's initial values, for one, have a rule of their own.
    for (const auto &test : cases)
        EXPECT_EQ(namesOf(scan(test.bytes)).count(test.rule), test.found ? 1u : 0u) << test.what;
}

TEST_F(RuleLibraryScan, ZlibGivesItsTablesAndNothingElse) {
    std::string zlib = systemLibrary("libz.so.1");
    // Without the skip, an absent library would be scanned as an empty string and fail the
    // comparison below as if the rules had missed its tables.
    if (zlib.empty())
        GTEST_SKIP() << "no libz.so.1";
    // Compared as a whole set, so any further row fails the test, including one for a cipher or
    // hash that zlib does not contain.
    EXPECT_EQ(namesOf(scan(zlib)), (RuleSet{"CRC32_Table", "Deflate_Length_Base", "Deflate_Distance_Base",
                                            "Deflate_Length_Extra_Bits", "Deflate_Distance_Extra_Bits",
                                            "Deflate_Code_Length_Order", "Zlib_Copyright"}));
}

TEST_F(RuleLibraryScan, LibcryptoGivesItsCiphersHashesAndGroups) {
    std::string crypto = systemLibrary("libcrypto.so.3");
    if (crypto.empty())
        GTEST_SKIP() << "no libcrypto.so.3";
    // Scanned once and then only looked up. Unlike the zlib test this one does not compare whole
    // sets: the rules listed next must be present, and rows outside both lists are accepted.
    RuleSet found = namesOf(scan(crypto));
    for (const char *rule : {"AES_SBox",
                             "AES_Inverse_SBox",
                             "AES_Round_Constants",
                             "ARIA_SBoxes",
                             "Blowfish_PArray",
                             "Blowfish_SBox",
                             "Camellia_Sigma",
                             "SEED_SBoxes",
                             "SM4_SBox",
                             "SM4_CK",
                             "ChaCha_Salsa_Sigma",
                             "ChaCha_Sigma_Immediates",
                             "MD5_Initial_Values",
                             "MD5_T_Immediates",
                             "SHA1_Round_Constants_Code",
                             "SHA224_Initial_Values",
                             "SHA256_Initial_Values",
                             "SHA256_Round_Constants",
                             "SHA384_Initial_Values",
                             "SHA512_Initial_Values",
                             "SHA512_Round_Constants",
                             "Keccak_Round_Constants",
                             "RIPEMD160_Constants",
                             "Whirlpool_SBox",
                             "SipHash_Constants",
                             "NIST_P256_B",
                             "NIST_P256_Order",
                             "NIST_P384_B",
                             "NIST_P384_Order",
                             "MODP_DH_Prime",
                             "FFDHE_DH_Prime",
                             "Base64_Alphabet"})
        EXPECT_EQ(found.count(rule), 1u) << rule;
    // Compression tables and general-purpose random generators, which would be false rows in this
    // library. These four are the only rules whose absence is checked here.
    for (const char *absent : {"Zlib_Copyright", "Deflate_Length_Base", "MT19937_Constants", "PCG_Constants"})
        EXPECT_EQ(found.count(absent), 0u) << absent;
}

TEST_F(RuleLibraryScan, BytesWithoutConstantsGiveNoMatch) {
    // The seed is fixed and the C++ standard defines the output of mt19937_64 exactly, so each run
    // scans the same noise and a failure can be repeated.
    std::mt19937_64 random(20240601);
    std::string noise(8 << 20, '\0');
    // Fills 8 << 20 = 8388608 bytes with 1048576 words of 8 bytes. The bound keeps the last copy
    // inside the string even if the size is changed to one that 8 does not divide.
    for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
        uint64_t word = random();
        std::memcpy(&noise[i], &word, 8);
    }
    EXPECT_TRUE(scan(noise).empty());
    // A megabyte of zeros is the opposite of noise: it would expose a rule that is satisfied by
    // empty or padded stretches of a file.
    EXPECT_TRUE(scan(std::string(1 << 20, '\0')).empty());
    for (const char *library : {"libdl.so.2", "libutil.so.1"})
        EXPECT_TRUE(scan(systemLibrary(library)).empty()) << library;
}

} // namespace
