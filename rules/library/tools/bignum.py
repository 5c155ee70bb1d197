"""Big-number constants of elliptic curves and Diffie-Hellman groups, checked on the curves."""

from exact import e_fixed, ec_multiply, pi_fixed

P256_P = 2**256 - 2**224 + 2**192 + 2**96 - 1
P256_N = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551
P256_B = 0x5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B
P256_G = (0x6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296,
          0x4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5)

P384_P = 2**384 - 2**128 - 2**96 + 2**32 - 1
P384_N = int("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC7634D81F4372DDF581A0DB248B0A77AECEC196ACCC52973", 16)
P384_B = int("B3312FA7E23EE7E4988E056BE3F82D19181D9C6EFE8141120314088F5013875AC656398D8A2ED19D2A85C8EDD3EC2AEF", 16)
P384_G = (int("AA87CA22BE8B05378EB1C71EF320AD746E1D3B628BA79B9859F741E082542A385502F25DBF55296C3A545E3872760AB7", 16),
          int("3617DE4A96262C6F5D9E98BF9292DC29F8F41DBD289A147CE9DA3113B5F0B8C00A60B1CE1D7E819D7A431D7C90EA0E5F", 16))

P521_P = 2**521 - 1
P521_N = int("01FF" + "FFFFFFFF" * 7 + "FFFFFFFA" "51868783BF2F966B7FCC0148F709A5D03BB5C9B8899C47AEBB6FB71E91386409", 16)
P521_B = int("0051953EB9618E1C9A1F929A21A0B68540EEA2DA725B99B315F3B8B489918EF109E156193951EC7E937B1652C0BD3BB1BF073573DF883D2C34F1EF451FD46B503F00", 16)
P521_G = (int("00C6858E06B70404E9CD9E3ECB662395B4429C648139053FB521F828AF606B4D3DBAA14B5E77EFE75928FE1DC127A2FFA8DE3348B3C1856A429BF97E7E31C2E5BD66", 16),
          int("011839296A789A3BC0045C8A5FB42C7D1BD998F54449579B446817AFBD17273E662C97EE72995EF42640C550B9013FAD0761353C7086A272C24088BE94769FD16650", 16))

SECP256K1_P = 2**256 - 2**32 - 977
SECP256K1_N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
SECP256K1_G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
               0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)

CURVE25519_P = 2**255 - 19
ED25519_L = 2**252 + 27742317777372353535851937790883648493


def ed25519_d():
    p = CURVE25519_P
    return -121665 * pow(121666, -1, p) % p


def ed25519_base_point():
    """y = 4/5; x is the even square root of (y^2 - 1) / (d y^2 + 1)."""
    p = CURVE25519_P
    y = 4 * pow(5, -1, p) % p
    xx = (y * y - 1) * pow(ed25519_d() * y * y + 1, -1, p) % p
    x = pow(xx, (p + 3) // 8, p)
    if (x * x - xx) % p:
        x = x * pow(2, (p - 1) // 4, p) % p
    assert (x * x - xx) % p == 0
    return (p - x if x & 1 else x), y


def ed25519_sqrt_minus_one():
    return pow(2, (CURVE25519_P - 1) // 4, CURVE25519_P)


def radix51_limbs(value):
    """Five unsigned 51-bit limbs, least significant first."""
    return [value >> (51 * i) & (2**51 - 1) for i in range(5)]


def radix25_5_limbs(value):
    """Ten signed limbs of 26 and 25 bits alternately, least significant first, each in
    [-2^(w-1), 2^(w-1)): the reduced form of 32-bit field code. A carry out of the top limb is
    2^255, which is 19 modulo p: the value less that many times p is written instead."""
    widths = [26, 25] * 5
    while True:
        limbs, rest = [], value
        for w in widths:
            limb = rest & ((1 << w) - 1)
            if limb >= 1 << (w - 1):
                limb -= 1 << w
            limbs.append(limb)
            rest = (rest - limb) >> w
        if rest == 0:
            return limbs
        value -= rest * CURVE25519_P


def modp_prefix(bytes_count):
    """The top bytes shared by every IKE/RFC 3526 MODP prime: 64 ones, then the bits of pi."""
    bits = 8 * bytes_count - 64
    pi_bits = pi_fixed(bits - 2)  # pi * 2^(bits-2) has exactly `bits` bits
    return ((2**64 - 1) << bits | pi_bits).to_bytes(bytes_count, "big")


def ffdhe_prefix(bytes_count):
    """The top bytes shared by every RFC 7919 prime: 64 ones, then the bits of e."""
    bits = 8 * bytes_count - 64
    e_bits = e_fixed(bits - 2)
    return ((2**64 - 1) << bits | e_bits).to_bytes(bytes_count, "big")


def modp_prime(bits, k):
    """RFC 3526: p = 2^n - 2^(n-64) - 1 + 2^64 * (floor(2^(n-130) pi) + k)."""
    return 2**bits - 2**(bits - 64) - 1 + 2**64 * (pi_fixed(bits - 130) + k)


def verify():
    for p, n, b, g in ((P256_P, P256_N, P256_B, P256_G), (P384_P, P384_N, P384_B, P384_G)):
        x, y = g
        assert (y * y - (x**3 - 3 * x + b)) % p == 0, "base point not on the curve"
        assert ec_multiply(n, g, -3, p) is None, "order does not annihilate the base point"
    x, y = P521_G
    assert (y * y - (x**3 - 3 * x + P521_B)) % P521_P == 0, "P-521 base point not on the curve"
    assert ec_multiply(P521_N, P521_G, -3, P521_P) is None
    x, y = SECP256K1_G
    assert (y * y - (x**3 + 7)) % SECP256K1_P == 0, "secp256k1 base point not on the curve"
    assert ec_multiply(SECP256K1_N, SECP256K1_G, 0, SECP256K1_P) is None
    assert radix51_limbs(ed25519_d())[0] == 0x34DCA135978A3
    assert radix25_5_limbs(ed25519_d())[:3] == [-10913610, 13857413, -15372611]
    assert sum(l << s for l, s in zip(radix25_5_limbs(ed25519_d()), [0, 26, 51, 77, 102, 128, 153, 179, 204, 230])) \
        % CURVE25519_P == ed25519_d()
    x, y = ed25519_base_point()
    assert x == 0x216936D3CD6E53FEC0A4E231FDD6DC5C692CC7609525A7B2C9562D608F25D51A
    assert modp_prefix(16).hex() == "ffffffffffffffffc90fdaa22168c234"
    assert ffdhe_prefix(16).hex() == "ffffffffffffffffadf85458a2bb4a9a"
    assert modp_prime(1536, 741804).to_bytes(192, "big")[-8:] == b"\xff" * 8
    assert modp_prime(1536, 741804).to_bytes(192, "big")[:32] == modp_prefix(32)
