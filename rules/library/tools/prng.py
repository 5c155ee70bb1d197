"""Constants of pseudo-random number generators."""

MT19937_MATRIX_A = 0x9908B0DF
MT19937_INIT_MULTIPLIER = 1812433253
MT19937_TEMPER_B = 0x9D2C5680
MT19937_TEMPER_C = 0xEFC60000
MT19937_64_MATRIX_A = 0xB5026F5AA96619E9
PCG_MULTIPLIER = 6364136223846793005
PCG_INCREMENT = 1442695040888963407
WELL512_MASK = 0xDA442D24


def _mt19937_first(seed=5489):
    state = [seed]
    for i in range(1, 624):
        state.append((MT19937_INIT_MULTIPLIER * (state[-1] ^ (state[-1] >> 30)) + i) & 0xFFFFFFFF)
    y = (state[0] & 0x80000000) | (state[1] & 0x7FFFFFFF)
    state[0] = state[397] ^ (y >> 1) ^ (MT19937_MATRIX_A if y & 1 else 0)
    y = state[0]
    y ^= y >> 11
    y ^= (y << 7) & MT19937_TEMPER_B
    y ^= (y << 15) & MT19937_TEMPER_C
    return y ^ (y >> 18)


def verify():
    assert _mt19937_first() == 3499211612  # the first output of std::mt19937 with its default seed
    assert PCG_MULTIPLIER == 0x5851F42D4C957F2D
