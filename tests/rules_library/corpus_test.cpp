// The library over real libraries, one loaded section at a time as the plug-in scans segments:
// every algorithm family a library holds in its bytes is found, and no match names a family the
// library lacks. What each library holds comes from its exported symbols (checked here) and its
// documentation, never from what the rules find.
#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "elf_symbols.hpp"
#include "library_rows.hpp"
#include "tests/support/engine_harness.hpp"
#include "tests/support/paths.hpp"

using namespace engine_harness;
using namespace rules_library;

namespace {

// These strings are built at run time and the corpus below is put together from them. Objects in
// one source file are initialized in order of definition, so they must stay above it.
const std::string lib = "/usr/lib/x86_64-linux-gnu/";
// A reason of this kind marks a family that a library holds but the rules cannot tell apart. It is
// printed after the word "although", so it should read as the rest of that sentence.
const std::string md4Shared = "MD4's only constants are MD5's initial values and SHA-1's round constants";
// Given only for the libraries whose BLAKE2 code leaves no constants of its own. Other libraries
// list blake2 with an empty reason, and there it must be found.
const std::string blake2Shared = "BLAKE2's initial values are SHA-2's, and its scalar rounds keep neither a "
                                 "permutation table nor the byte shuffles of vector code";
const std::string ctBase64 = "the alphabet is computed by constant-time arithmetic, not kept as a table";
const std::string md5InOtherSection =
    "MD5's initial values lie in another section than its sines, which code holds as operands";
// Start of a C++ symbol nested in the CryptoPP namespace, where 8 is the length of that name. Rows
// append the rest: with "6SHA5129InitStateEPm" it names CryptoPP::SHA512::InitState(unsigned long
// *).
const std::string cppMangled = "_ZN8CryptoPP";

// A row gives the family, its evidence (an exported symbol, or "doc:" and a source), the reason it
// cannot be detected, and optionally a family that holds all its constants. An empty reason
// demands that the family be found; a filled one demands that it is not. rc5 and rc6 point at each
// other, so neither may be named alone, while ripemd128 points at ripemd160 but not the other way
// round. A library with an empty list, such as libssl, must match no rule at all.
const std::vector<Binary> corpus = {
    {lib + "libcrypto.so.3",
     {{"aes", "AES_encrypt", ""},
      {"aria", "EVP_aria_128_ecb", ""},
      {"blowfish", "BF_encrypt", ""},
      {"camellia", "Camellia_encrypt", ""},
      {"des", "DES_encrypt1", ""},
      {"seed", "SEED_encrypt", ""},
      {"sm4", "EVP_sm4_ecb", ""},
      {"chacha", "EVP_chacha20", ""},
      {"md4", "MD4_Init", md4Shared},
      {"md5", "MD5_Init", ""},
      {"sha1", "SHA1_Init", ""},
      {"sha256", "SHA256_Init", ""},
      {"sha512", "SHA512_Init", ""},
      {"sha3", "EVP_sha3_256", ""},
      {"ripemd160", "RIPEMD160_Init", ""},
      {"blake2", "EVP_blake2b512", blake2Shared},
      {"whirlpool", "WHIRLPOOL_Init", ""},
      {"siphash", "EVP_PKEY_get0_siphash", ""},
      {"p256", "EC_GFp_nistp256_method", ""},
      {"p384", "doc: ecparam -list_curves (secp384r1)", ""},
      {"p521", "EC_GFp_nistp521_method", ""},
      {"secp256k1", "doc: ecparam -list_curves (secp256k1)", ""},
      {"curve25519", "doc: EVP_PKEY-X25519(7)",
       "X25519 keeps no constant but 121666: the prime shows only in reductions by 19 and 38"},
      {"ed25519", "doc: EVP_PKEY-ED25519(7)", ""},
      {"dh", "BN_get_rfc3526_prime_2048", ""},
      {"base64", "EVP_EncodeBlock", ""}}},
    {lib + "libssl.so.3", {}},
    {lib + "libtomcrypt.so.1",
     {{"aes", "rijndael_setup", ""},
      {"blowfish", "blowfish_setup", ""},
      {"camellia", "camellia_setup", ""},
      {"des", "des_setup", ""},
      {"seed", "kseed_setup", ""},
      {"twofish", "twofish_setup", ""},
      {"tea", "xtea_setup", ""},
      {"rc5", "rc5_setup", "", "rc6"},
      {"rc6", "rc6_setup", "", "rc5"},
      {"chacha", "chacha_setup", ""},
      {"md4", "md4_init", md4Shared},
      {"md5", "md5_init", ""},
      {"sha1", "sha1_init", ""},
      {"sha256", "sha256_init", ""},
      {"sha512", "sha512_init", ""},
      {"sha3", "sha3_256_init", ""},
      {"ripemd128", "rmd128_init", "", "ripemd160"},
      {"ripemd160", "rmd160_init", ""},
      {"blake2", "blake2b_init", blake2Shared},
      {"whirlpool", "whirlpool_init", ""},
      {"crc32", "crc32_init", ""},
      {"base64", "base64_encode", ""},
      {"p256", "ltc_ecc_sets", ""},
      {"p384", "ltc_ecc_sets", ""},
      {"p521", "ltc_ecc_sets", ""},
      {"dh", "ltc_dh_sets", ""}}},
    {lib + "libcrypto++.so.8",
     {{"aes", cppMangled + "33Rijndael_UncheckedSetKeyRev_AESNIEPjj", ""},
      {"aria", cppMangled + "4ARIA4Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", ""},
      {"blowfish", cppMangled + "8Blowfish4Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", ""},
      {"camellia", cppMangled + "8Camellia4Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", ""},
      {"des", "doc: DES, DES_EDE3 in the library's algorithm list", ""},
      {"seed", cppMangled + "4SEED4Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", ""},
      {"sm4", cppMangled + "3SM44Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", ""},
      {"twofish", cppMangled + "7Twofish4Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", ""},
      {"tea", cppMangled + "4XTEA4Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", ""},
      {"rc5", cppMangled + "3RC54Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", "", "rc6"},
      {"rc6", cppMangled + "3RC64Base15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", "", "rc5"},
      {"chacha", cppMangled + "13ChaCha_Policy12CipherSetKeyERKNS_14NameValuePairsEPKhm", ""},
      {"md4", cppMangled + "5Weak13MD49InitStateEPj", md4Shared},
      {"md5", "doc: Weak1::MD5", ""},
      {"sha1", cppMangled + "29SHA1_HashMultipleBlocks_SHANIEPjPKjmNS_9ByteOrderE", ""},
      {"sha256", cppMangled + "31SHA256_HashMultipleBlocks_SHANIEPjPKjmNS_9ByteOrderE", ""},
      {"sha512", cppMangled + "6SHA5129InitStateEPm", ""},
      {"sha3", cppMangled + "4SHA36UpdateEPKhm", ""},
      {"ripemd128", cppMangled + "9RIPEMD1289InitStateEPj", "", "ripemd160"},
      {"ripemd160", cppMangled + "9RIPEMD1609InitStateEPj", ""},
      {"blake2", cppMangled + "7BLAKE2b15UncheckedSetKeyEPKhjRKNS_14NameValuePairsE", ""},
      {"whirlpool", cppMangled + "9Whirlpool9InitStateEPm", ""},
      {"crc32", cppMangled + "5CRC326UpdateEPKhm", ""},
      {"crc32c", cppMangled + "19CRC32C_Update_SSE42EPKhmRj", ""},
      {"deflate", cppMangled + "8Deflator18IsolatedInitializeERKNS_14NameValuePairsE", ""},
      {"base64", cppMangled + "13Base64Encoder18IsolatedInitializeERKNS_14NameValuePairsE", ""},
      {"base32", cppMangled + "13Base32Encoder18IsolatedInitializeERKNS_14NameValuePairsE", ""},
      {"p256", "doc: ASN1::secp256r1", ""},
      {"p384", "doc: ASN1::secp384r1", ""},
      {"p521", "doc: ASN1::secp521r1", ""},
      {"secp256k1", "doc: ASN1::secp256k1", ""},
      {"curve25519", "doc: x25519", ""},
      {"ed25519", cppMangled + "26ed25519_MessageAccumulator6UpdateEPKhm", ""}}},
    // NSS's cryptography exports no function of its own: only a table of them (FREEBL_GetVector).
    {lib + "libfreeblpriv3.so",
     {{"aes", "doc: blapi.h AES_CreateContext", ""},
      {"camellia", "doc: blapi.h Camellia_CreateContext", ""},
      {"des", "doc: blapi.h DES_CreateContext", ""},
      {"seed", "doc: blapi.h SEED_CreateContext", ""},
      {"chacha", "doc: blapi.h ChaCha20_Xor", ""},
      {"md5", "doc: blapi.h MD5_Begin", ""},
      {"sha1", "doc: blapi.h SHA1_Begin", ""},
      {"sha256", "doc: blapi.h SHA256_Begin", ""},
      {"sha512", "doc: blapi.h SHA512_Begin", ""},
      {"blake2", "doc: blapi.h BLAKE2B_Begin", ""},
      {"p256", "doc: ecl-curve.h ecCurve_NIST_P256", ""},
      {"p384", "doc: ecl-curve.h ecCurve_NIST_P384", ""},
      {"p521", "doc: ecl-curve.h ecCurve_NIST_P521", ""},
      {"curve25519", "doc: ecl-curve.h ecCurve25519", ""}}},
    {lib + "libk5crypto.so.3",
     {{"aes", "krb5int_aes_encrypt", ""},
      {"camellia", "krb5int_camellia_encrypt", ""},
      {"des", "krb5int_enc_des3", ""},
      {"md4", "krb5int_hash_md4", md4Shared},
      {"md5", "doc: krb5int_hash_md5", ""},
      {"sha1", "doc: krb5int_hash_sha1", ""},
      {"sha256", "k5_sha256", ""},
      {"sha512", "doc: krb5int_hash_sha384", ""}}},
    {lib + "libgcrypt.so.20",
     // The manual's lists of algorithms: libgcrypt exports no function per algorithm.
     {{"aes", "doc: GCRY_CIPHER_AES", ""},
      {"blowfish", "doc: GCRY_CIPHER_BLOWFISH", ""},
      {"camellia", "doc: GCRY_CIPHER_CAMELLIA128", ""},
      {"des", "doc: GCRY_CIPHER_DES", ""},
      {"seed", "doc: GCRY_CIPHER_SEED", ""},
      {"sm4", "doc: GCRY_CIPHER_SM4", ""},
      {"twofish", "doc: GCRY_CIPHER_TWOFISH", ""},
      {"chacha", "doc: GCRY_CIPHER_CHACHA20", ""},
      {"md4", "doc: GCRY_MD_MD4", md4Shared},
      {"md5", "doc: GCRY_MD_MD5", ""},
      {"sha1", "doc: GCRY_MD_SHA1", ""},
      {"sha256", "doc: GCRY_MD_SHA256", ""},
      {"sha512", "doc: GCRY_MD_SHA512", ""},
      {"sha3", "doc: GCRY_MD_SHA3_256", ""},
      {"ripemd160", "doc: GCRY_MD_RMD160", ""},
      {"blake2", "doc: GCRY_MD_BLAKE2B_512", ""},
      {"whirlpool", "doc: GCRY_MD_WHIRLPOOL", ""},
      {"crc32", "doc: GCRY_MD_CRC32", ""},
      {"p256", "doc: NIST P-256", ""},
      {"p384", "doc: NIST P-384", ""},
      {"p521", "doc: NIST P-521", ""},
      {"secp256k1", "doc: secp256k1", ""},
      {"curve25519", "doc: Curve25519", ""},
      {"ed25519", "doc: Ed25519", ""}}},
    {lib + "libnettle.so.8",
     {{"aes", "nettle_aes128_encrypt", ""},
      {"blowfish", "nettle_blowfish_encrypt", ""},
      {"camellia", "nettle_camellia128_crypt", ""},
      {"des", "nettle_des_encrypt", ""},
      {"twofish", "nettle_twofish_encrypt", ""},
      {"chacha", "nettle_chacha_crypt", ""},
      {"md4", "nettle_md4_init", md4Shared},
      {"md5", "nettle_md5_init", ""},
      {"sha1", "nettle_sha1_init", ""},
      {"sha256", "nettle_sha256_init", ""},
      {"sha512", "nettle_sha512_init", ""},
      {"sha3", "nettle_sha3_256_init", ""},
      {"ripemd160", "nettle_ripemd160_init", ""},
      {"base64", "nettle_base64_encode_init", ""}}},
    {lib + "libhogweed.so.6",
     {{"p256", "_nettle_secp_256r1", ""},
      {"p384", "_nettle_secp_384r1", ""},
      {"p521", "_nettle_secp_521r1", ""},
      {"curve25519", "_nettle_curve25519", ""},
      {"ed25519", "nettle_ed25519_sha512_sign", "", "curve25519"}}},
    {lib + "libsodium.so.23",
     {{"aes", "crypto_aead_aes256gcm_encrypt",
       "AES-256-GCM runs on the AES-NI instructions only, with no tables"},
      {"chacha", "crypto_stream_chacha20", ""},
      {"sha256", "crypto_hash_sha256", ""},
      {"sha512", "crypto_hash_sha512", ""},
      {"blake2", "crypto_generichash_blake2b", ""},
      {"siphash", "crypto_shorthash_siphash24", ""},
      {"curve25519", "crypto_scalarmult_curve25519", ""},
      {"ed25519", "crypto_sign_ed25519", ""},
      {"base64", "sodium_bin2base64", ctBase64}}},
    {lib + "libmbedcrypto.so.7",
     {{"aes", "mbedtls_aes_encrypt",
       "its tables are computed at run time (aes_gen_tables), or AES-NI is used"},
      {"blowfish", "mbedtls_blowfish_crypt_ecb", ""},
      {"camellia", "mbedtls_camellia_crypt_ecb", ""},
      {"des", "mbedtls_des_crypt_ecb", ""},
      {"tea", "mbedtls_xtea_crypt_ecb", ""},
      {"chacha", "mbedtls_chacha20_crypt", ""},
      {"md4", "mbedtls_md4", md4Shared},
      {"md5", "mbedtls_md5", ""},
      {"sha1", "mbedtls_sha1", ""},
      {"sha256", "mbedtls_sha256", ""},
      {"sha512", "mbedtls_sha512", ""},
      {"ripemd160", "mbedtls_ripemd160", ""},
      {"p256", "doc: MBEDTLS_ECP_DP_SECP256R1", ""},
      {"p384", "doc: MBEDTLS_ECP_DP_SECP384R1", ""},
      {"p521", "doc: MBEDTLS_ECP_DP_SECP521R1", ""},
      {"secp256k1", "doc: MBEDTLS_ECP_DP_SECP256K1", ""},
      {"curve25519", "doc: MBEDTLS_ECP_DP_CURVE25519", "its prime 2^255-19 is computed at run time"},
      {"base64", "mbedtls_ct_base64_enc_char", ctBase64}}},
    // Its x86 acceleration brings SHA code of its own; the rest comes from nettle.
    {lib + "libgnutls.so.30",
     {{"dh", "gnutls_ffdhe_2048_group_prime", ""},
      {"p256", "doc: GNUTLS_ECC_CURVE_SECP256R1", ""},
      {"p384", "doc: GNUTLS_ECC_CURVE_SECP384R1", ""},
      {"p521", "doc: GNUTLS_ECC_CURVE_SECP521R1", ""},
      {"md5", "doc: GNUTLS_DIG_MD5", "the only MD5 constants here are its initial values, which MD4 shares"},
      {"sha1", "doc: accelerated SHA-1 (SSSE3, padlock)", ""},
      {"sha256", "doc: accelerated SHA-256 (SSSE3, padlock)", ""},
      {"sha512", "doc: accelerated SHA-512 (SSSE3, padlock)", ""}}},
    {lib + "libb2.so.1", {{"blake2", "blake2b", ""}}},
    {lib + "libargon2.so.1", {{"blake2", "doc: Argon2 (RFC 9106) is built on BLAKE2b", ""}}},
    {lib + "libxxhash.so.0", {{"xxhash", "XXH64", ""}}},
    {lib + "libmd.so.0",
     {{"md4", "MD4Init", md4Shared},
      {"md5", "MD5Init", ""},
      {"sha1", "SHA1Init", ""},
      {"sha256", "SHA256Init", ""},
      {"sha512", "SHA512Init", ""},
      {"ripemd160", "RMD160Init", ""}}},
    {lib + "libz.so.1", {{"deflate", "deflate", ""}, {"zlib", "zlibVersion", ""}, {"crc32", "crc32", ""}}},
    {lib + "libbz2.so.1.0", {{"bzip2", "BZ2_bzCompress", ""}, {"crc32", "BZ2_crc32Table", ""}}},
    {lib + "liblzma.so.5",
     {{"xz", "lzma_stream_decoder", ""},
      {"crc32", "lzma_crc32", ""},
      {"crc64", "lzma_crc64", ""},
      {"sha256", "doc: LZMA_CHECK_SHA256", ""}}},
    {lib + "libzstd.so.1", {{"zstd", "ZSTD_compress", ""}, {"xxhash", "doc: frame checksum is XXH64", ""}}},
    {lib + "liblz4.so.1",
     {{"lz4", "LZ4F_compressFrame", ""}, {"xxhash", "doc: frame checksum is XXH32", ""}}},
    {lib + "libbrotlicommon.so.1", {}},
    {lib + "libbrotlidec.so.1", {}},
    {lib + "libbrotlienc.so.1", {}},
    {lib + "libsnappy.so.1", {}},
    {"/usr/bin/python3.11",
     {{"md5", "PyInit__md5", ""},
      {"sha1", "PyInit__sha1", ""},
      {"sha256", "PyInit__sha256", ""},
      {"sha512", "PyInit__sha512", ""},
      {"sha3", "PyInit__sha3", ""},
      {"blake2", "PyInit__blake2", blake2Shared},
      {"siphash", "doc: PEP 456, the default string hash", ""},
      {"mt19937", "PyInit__random", ""},
      {"base64", "PyInit_binascii", ""},
      {"crc16", "doc: binascii.crc_hqx", ""}}},
};

// Compiles the rule library once for the whole suite and shares it between the tests through
// static members. The tests scan with the same compiled rules, also from several threads at once,
// and do not replace them.
class RuleLibraryCorpus : public ::testing::Test {
protected:
    // Runs once before the first test. A failed compile is not reported here: families stays
    // empty, and SetUp then fails each test.
    static void SetUpTestSuite() {
        compiled =
            new Compiled(compileRulesFile(testing_support::sourceDir() + "/rules/library/default.yar"));
        if (compiled->rules)
            families = familiesOfRules(compiled->rules.get());
    }
    // Frees the rules while the program still runs normally, instead of leaving them to the
    // destruction of static objects at exit. Resetting the pointer and the map leaves nothing
    // stale behind.
    static void TearDownTestSuite() {
        delete compiled;
        compiled = nullptr;
        families.clear();
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the rules
    // pointer without checking it.
    void SetUp() override { ASSERT_NE(compiled->rules, nullptr); }

    // The namespace in the call is needed: inside the class the plain name means this member,
    // which takes only the bytes and hides the function with two parameters.
    static std::set<std::string> rulesPerSection(const std::string &bytes) {
        return rules_library::rulesPerSection(compiled->rules.get(), bytes);
    }

    // Set from SetUpTestSuite to TearDownTestSuite and null outside that span. The object exists
    // even when the compile fails; then its rules member is null.
    static Compiled *compiled;
    static std::map<std::string, std::set<std::string>> families; // rule -> the families its tags name
};

// Static data members declared in the class need a definition outside it, or the program does not
// link.
Compiled *RuleLibraryCorpus::compiled = nullptr;
std::map<std::string, std::set<std::string>> RuleLibraryCorpus::families;

// Compares two views of each binary: the families its rows claim and the families named by the
// rules that match. Every matching rule must name at least one held family, and every row must be
// found or stay unfound as its reason says. The counts for all binaries are gathered in a table
// printed at the end.
TEST_F(RuleLibraryCorpus, EveryDetectableFamilyIsFoundAndNoRowClaimsTooMuch) {
    // family -> libraries where found, where detectable, where held
    std::map<std::string, std::array<int, 3>> table;
    for (const Binary &binary : corpus) {
        // Adds the path to every failure reported in this pass of the loop, since the messages
        // below name only a rule or a family.
        SCOPED_TRACE(binary.path);
        if (!fileExists(binary.path)) {
            // A missing library fails the test, but the loop goes on, so one run still checks the
            // other libraries and lists all that are missing.
            ADD_FAILURE() << "missing: the deps script installs it";
            continue;
        }
        std::string bytes = testing_support::readFile(binary.path);
        std::set<std::string> held = checkedHoldings(binary, bytes);
        // A rule naming several families claims one of them; it proves a family only when it names it alone.
        std::set<std::string> proven, named;
        for (const std::string &rule : rulesPerSection(bytes)) {
            // The index operator gives an empty set for a rule without an entry. The search below
            // then finds nothing, so a matching rule that names no family counts as a failure.
            const auto &ruleFamilies = families[rule];
            // One held family is enough. A rule tagged both rc5 and rc6 is right in a binary that
            // holds just one of them, as its constants cannot tell which.
            bool any = std::any_of(ruleFamilies.begin(), ruleFamilies.end(),
                                   [&](const std::string &f) { return held.count(f) > 0; });
            EXPECT_TRUE(any) << rule << " names a family the binary lacks";
            // A rule tagged rc5 and rc6 adds both to named and nothing to proven; a rule tagged
            // only aes adds aes to both sets.
            if (ruleFamilies.size() == 1)
                proven.insert(*ruleFamilies.begin());
            named.insert(ruleFamilies.begin(), ruleFamilies.end());
        }
        for (const Holding &holding : binary.holds) {
            // The first use of a family creates its three counters, and the map sets them to zero.
            auto &row = table[holding.family];
            bool found = proven.count(holding.family) > 0;
            // For a family whose constants all belong to another one, a rule naming it alone would
            // claim more than the bytes can show. So it must be absent from proven, and from here
            // on found means that some matching rule names it together with others. For ripemd128
            // in libtomcrypt, a rule tagged with both RIPEMD families satisfies the row.
            if (!holding.sharesWith.empty()) {
                EXPECT_FALSE(found) << holding.family << " is named alone, though " << holding.sharesWith
                                    << " holds all its constants";
                found = named.count(holding.family) > 0;
            }
            // The booleans add 0 or 1. All eight md4 rows carry a reason, so when every library is
            // present and the test passes, the table shows "md4: 0 / 0 / 8".
            row[0] += found;
            row[1] += holding.undetectable.empty();
            row[2] += 1;
            // The check works in both directions. When a new rule starts to find a family listed
            // as undetectable, the test fails until the reason is taken out of the row, so the
            // reasons cannot go stale.
            if (holding.undetectable.empty()) {
                EXPECT_TRUE(found) << holding.family << " is not found";
            } else {
                EXPECT_FALSE(found) << holding.family << " is found, although " << holding.undetectable;
            }
        }
    }
    // Printed on success as well, sorted by family because the table is a map. A first number
    // below the second means that a detectable family was missed somewhere.
    std::cout << "family: libraries where found / detectable / held\n";
    for (const auto &[family, row] : table)
        std::cout << "  " << family << ": " << row[0] << " / " << row[1] << " / " << row[2] << "\n";
}

// Guards against false matches, first on programs expected to match no rule and then on noise. A
// rule built on too short or too common a pattern would show up here.
TEST_F(RuleLibraryCorpus, ProgramsWithoutConstantsAndRandomBytesGiveNoRow) {
    // The first path is wrapped in std::string because the elements of a braced list in a range
    // loop must share one type, and the second is a std::string already.
    for (const std::string &path : {std::string("/usr/bin/ls"), lib + "libQt6Widgets.so.6"}) {
        SCOPED_TRACE(path);
        // Fatal, unlike the missing-file check in the corpus test: the rest of this test does not
        // run without the file.
        ASSERT_TRUE(fileExists(path));
        std::set<std::string> rules = rulesPerSection(testing_support::readFile(path));
        // GoogleTest evaluates the streamed part only when the check fails. The set then has an
        // element, so begin() is not dereferenced on an empty set.
        EXPECT_TRUE(rules.empty()) << *rules.begin();
    }

    // 256 MB of seeded random bytes in blocks of 16 MB, a few blocks at a time.
    const size_t blockSize = 16 << 20, blocks = 16;
    // hardware_concurrency may return 0 when the count is unknown, and the lower bound of 2 covers
    // that. The upper bound of 8 keeps the noise buffers to 8 times 16 MB, or 128 MB at once.
    unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    // One slot per block here and one per worker in failures. Each slot is written by a single
    // thread and neither vector is resized while the threads run, so no lock is needed.
    std::vector<std::set<std::string>> found(blocks);
    std::vector<std::string> failures(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; w++) {
        // w is captured by value because the loop changes it while the thread is already running.
        // Everything else is captured by reference and outlives the threads, which are joined in
        // this function.
        threads.emplace_back([&, w] {
            // An exception that leaves a thread's function ends the whole program, so its text is
            // stored here and checked after the join.
            try {
                // One buffer per worker, filled anew for each block, so memory grows with the
                // number of workers and not with the number of blocks.
                std::string noise(blockSize, '\0');
                // Blocks are dealt out in strides: with 4 workers, worker 1 takes blocks 1, 5, 9
                // and 13. No block is scanned twice or left out, whatever the number of workers.
                for (size_t b = w; b < blocks; b += workers) {
                    // The seed depends on the block and not on the worker, so a block holds the
                    // same bytes on a machine with another number of cores and a reported match
                    // can be repeated.
                    std::mt19937_64 random(20261221 + b);
                    // The block size is a multiple of 8, so the loop fills the buffer to its last
                    // byte. With another size, up to 7 bytes at the end would keep their old
                    // content.
                    for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
                        uint64_t word = random();
                        // Copies the bytes of the word into the character buffer without a cast to
                        // a wider pointer, which could break the alignment and aliasing rules.
                        std::memcpy(&noise[i], &word, 8);
                    }
                    // Scans the block as one piece, not section by section as for the libraries,
                    // since noise has no ELF sections to split it by. The set keeps one entry for
                    // a rule however many matches it has.
                    for (const auto &match : scanBytes(compiled->rules.get(), noise))
                        found[b].insert(match.first);
                }
            } catch (const std::exception &e) {
                failures[w] = e.what();
            }
        });
    }
    // The join must come before the results are read: it makes the workers' writes visible here,
    // and destroying a thread that was not joined would end the program.
    for (auto &thread : threads)
        thread.join();
    // A worker that stopped on an exception leaves its remaining blocks empty, which looks the
    // same as finding nothing. Without this check such a run would pass.
    for (const std::string &failure : failures)
        EXPECT_EQ(failure, "");
    // Names the block and the first matching rule in it; the block number is enough to seed the
    // generator again and rebuild the bytes.
    for (size_t b = 0; b < blocks; b++)
        EXPECT_TRUE(found[b].empty()) << "block " << b << ": " << *found[b].begin();
}

} // namespace
