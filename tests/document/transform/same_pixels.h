// The mapping tests' comparison of a fast walk's image or mask with the pixel walk's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

// Every pixel of got as in want; the first that differs is named.
template <class Image> void expectSamePixels(const Image &got, const Image &want)
{
    for (int32_t y = 0; y < got.height(); ++y)
        for (int32_t x = 0; x < got.width(); ++x)
            ASSERT_EQ(got.getColor(x, y), want.getColor(x, y)) << x << ", " << y;
}
