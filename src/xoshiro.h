// The resampling streams of the block schemes under rng = "xoshiro":
// xoshiro256++ (Blackman and Vigna 2021), one stream per replicate, each
// seeded by splitmix64 from the run's key and the replicate's number. A
// replicate's draws therefore depend on nothing but the key and its number:
// any split of the replicates among threads or workers gives the same ones.
#ifndef XIMRA_XOSHIRO_H
#define XIMRA_XOSHIRO_H

#include <cmath>
#include <cstdint>

struct Xoshiro {
    std::uint64_t s[4];
};

inline std::uint64_t rotl64(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

inline std::uint64_t xoshiro_next(Xoshiro *g)
{
    std::uint64_t *s = g->s;
    const std::uint64_t result = rotl64(s[0] + s[3], 23) + s[0];
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl64(s[3], 45);
    return result;
}

// splitmix64's output function, and its generator (Steele, Lea and Flood
// 2014), which Blackman and Vigna recommend for seeding xoshiro.
inline std::uint64_t mix64(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

inline std::uint64_t splitmix64(std::uint64_t *z)
{
    return mix64(*z += 0x9e3779b97f4a7c15ULL);
}

// The key of a run from the six integers of its L'Ecuyer-CMRG state (the
// state one draw of the user's generator seeded, as for the R streams).
inline std::uint64_t stream_key(const int *seed6)
{
    std::uint64_t z = 0;
    for (int i = 0; i < 6; ++i)
        z = mix64(z ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed6[i])) +
                       0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(i + 1)));
    return z;
}

inline Xoshiro replicate_stream(std::uint64_t key, std::uint64_t replicate)
{
    std::uint64_t z = mix64(key + mix64(replicate + 0x632be59bd9b4e019ULL));
    Xoshiro g;
    for (auto &word : g.s)
        word = splitmix64(&z);
    return g;
}

// A uniform integer in 0 .. range - 1 (1 <= range < 2^32) without bias:
// Lemire's (2019) multiply, with the rare low products drawn again.
inline std::uint32_t xoshiro_below(Xoshiro *g, std::uint32_t range)
{
    std::uint64_t m = (xoshiro_next(g) >> 32) * static_cast<std::uint64_t>(range);
    std::uint32_t low = static_cast<std::uint32_t>(m);
    if (low < range) {
        const std::uint32_t threshold = static_cast<std::uint32_t>(-range) % range;
        while (low < threshold) {
            m = (xoshiro_next(g) >> 32) * static_cast<std::uint64_t>(range);
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

// A geometric length on 1, 2, ... with P(L > k) = (1 - p)^k, by inversion
// of a uniform on (0, 1] of 53 bits: 1 + floor(log(u) / log(1 - p)).
// inv_log_q = 1 / log1p(-p). Returned as a double: it may pass any integer.
inline double xoshiro_geometric(Xoshiro *g, double inv_log_q)
{
    const double u = (static_cast<double>(xoshiro_next(g) >> 11) + 1.0) * 0x1.0p-53;
    return 1.0 + std::floor(std::log(u) * inv_log_q);
}

#endif
