"""Exact arithmetic for the constants: roots, digits of pi and e, GF(2^8), elliptic curves."""


def isqrt(n):
    x = 1 << ((n.bit_length() + 1) // 2)
    while True:
        y = (x + n // x) // 2
        if y >= x:
            return x
        x = y


def icbrt(n):
    x = 1 << ((n.bit_length() + 2) // 3)
    while True:
        y = (2 * x + n // (x * x)) // 3
        if y >= x:
            return x
        x = y


def primes(count):
    found = []
    n = 2
    while len(found) < count:
        if all(n % p for p in found if p * p <= n):
            found.append(n)
        n += 1
    return found


def root_fraction(n, bits, cube=False, skip_bits=0):
    """The first `bits` bits of the fractional part of sqrt(n) (or cbrt(n)), after skip_bits."""
    total = bits + skip_bits
    root = icbrt(n << (3 * total)) if cube else isqrt(n << (2 * total))
    return root & ((1 << bits) - 1)


def _arctan_inverse(x, one):
    total = term = one // x
    x2, k, sign = x * x, 3, -1
    while term:
        term //= x2
        total += sign * (term // k)
        k, sign = k + 2, -sign
    return total


def pi_fixed(bits):
    """floor(pi * 2^bits), by Machin's formula with guard bits."""
    guard = 64
    one = 1 << (bits + guard)
    pi = 16 * _arctan_inverse(5, one) - 4 * _arctan_inverse(239, one)
    return pi >> guard


def e_fixed(bits):
    """floor(e * 2^bits) from the series of 1/k!."""
    guard = 64
    one = 1 << (bits + guard)
    total, term, k = 0, one, 0
    while term:
        total += term
        k += 1
        term //= k
    return total >> guard


def gf_mul(a, b, poly):
    result = 0
    while b:
        if b & 1:
            result ^= a
        a <<= 1
        if a & 0x100:
            a ^= poly
        b >>= 1
    return result


def gf_pow(a, e, poly):
    result = 1
    while e:
        if e & 1:
            result = gf_mul(result, a, poly)
        a = gf_mul(a, a, poly)
        e >>= 1
    return result


def gf_inverse(a, poly):
    return gf_pow(a, 254, poly) if a else 0


def bit_matrix_apply(columns, x):
    """Applies the GF(2) matrix whose column i is columns[i] to the byte x."""
    y = 0
    for i in range(8):
        if x >> i & 1:
            y ^= columns[i]
    return y


def solve_bit_matrix(pairs):
    """Finds the GF(2) matrix M with M*x = y for the given (x, y) byte pairs (they must span)."""
    rows = [(x, y) for x, y in pairs]
    basis = {}
    for x, y in rows:
        for bit in sorted(basis, reverse=True):
            if x >> bit & 1:
                bx, by = basis[bit]
                x, y = x ^ bx, y ^ by
        if x:
            top = x.bit_length() - 1
            for bit in list(basis):
                bx, by = basis[bit]
                if bx >> top & 1:
                    basis[bit] = (bx ^ x, by ^ y)
            basis[top] = (x, y)
    assert len(basis) == 8, "the pairs do not determine the matrix"
    columns = [0] * 8
    for bit in range(8):
        x, y = basis[bit]
        # Reduce x to the unit vector of this bit.
        for other in range(8):
            if other != bit and x >> other & 1:
                ox, oy = basis[other]
                x, y = x ^ ox, y ^ oy
        columns[bit] = y
    return columns


def ec_multiply(k, point, a, p):
    """k * point on y^2 = x^3 + a x + b over GF(p); None is the point at infinity."""

    def add(P, Q):
        if P is None:
            return Q
        if Q is None:
            return P
        if P[0] == Q[0] and (P[1] + Q[1]) % p == 0:
            return None
        if P == Q:
            m = (3 * P[0] * P[0] + a) * pow(2 * P[1], -1, p) % p
        else:
            m = (Q[1] - P[1]) * pow(Q[0] - P[0], -1, p) % p
        x = (m * m - P[0] - Q[0]) % p
        return (x, (m * (P[0] - x) - P[1]) % p)

    result = None
    while k:
        if k & 1:
            result = add(result, point)
        point = add(point, point)
        k >>= 1
    return result
