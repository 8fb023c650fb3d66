// Kinds of random test pictures: a named maker of the pixel at (x, y) from the generator, and the
// kinds every fast-path picture test starts from.
#pragma once

#include <cstdint>
#include <functional>
#include <random>

struct SPixelKind
{
    const char *name;
    std::function<uint32_t(int32_t, int32_t, std::mt19937 &)> make;
};

// Random colours, opaque.
inline SPixelKind opaquePixels()
{
    return {"opaque", [](int32_t, int32_t, std::mt19937 &rng) { return uint32_t(rng()) | 0xFF000000u; }};
}

// Random colours under alpha 0.
inline SPixelKind clearPixels()
{
    return {"clear", [](int32_t, int32_t, std::mt19937 &rng) { return uint32_t(rng()) & 0x00FFFFFFu; }};
}

// A quarter clear black, a quarter opaque, the rest of any alpha.
inline SPixelKind mixedAlphaPixels()
{
    return {"mixed", [](int32_t, int32_t, std::mt19937 &rng) {
                const uint32_t kind = rng() % 4;
                return kind == 0 ? 0u : kind == 1 ? uint32_t(rng()) | 0xFF000000u : uint32_t(rng());
            }};
}
