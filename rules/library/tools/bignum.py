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

CURVE25519_P = 2**255 - 19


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
    x, y = ed25519_base_point()
    assert x == 0x216936D3CD6E53FEC0A4E231FDD6DC5C692CC7609525A7B2C9562D608F25D51A
    assert modp_prefix(16).hex() == "ffffffffffffffffc90fdaa22168c234"
    assert ffdhe_prefix(16).hex() == "ffffffffffffffffadf85458a2bb4a9a"
    assert modp_prime(1536, 741804).to_bytes(192, "big")[-8:] == b"\xff" * 8
    assert modp_prime(1536, 741804).to_bytes(192, "big")[:32] == modp_prefix(32)
