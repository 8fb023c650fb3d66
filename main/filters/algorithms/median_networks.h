// Comparator networks that leave the median of their inputs in a known slot: the small windows of
// the median filter (3 x 3 and 5 x 5) run them on vectors of bytes, many pixels at once. A
// comparator {lo, hi} puts the smaller of the two slots' values into slot lo and the larger into
// slot hi; after the whole network the median slot holds the median whatever the other slots
// hold. Comparators whose results no later one reads are left for the compiler to drop.
#pragma once

#include <array>
#include <cstdint>

struct sCompareExchange
{
    uint8_t lo, hi;
};

// Nine inputs, the median in slot 4: nineteen comparators.
inline constexpr int32_t kMedian9Slot = 4;
inline constexpr std::array<sCompareExchange, 19> kMedian9Network{{
    {1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 3},
    {5, 8}, {4, 7}, {3, 6}, {1, 4}, {2, 5}, {4, 7}, {4, 2}, {6, 4}, {4, 2},
}};

// Twenty-five inputs, the median in slot 12: the odd-even merge sort of 32 inputs whose last seven
// are taken as larger than any input, cut to the comparators the median depends on.
inline constexpr int32_t kMedian25Slot = 12;
inline constexpr std::array<sCompareExchange, 113> kMedian25Network{{
    {0, 1},   {2, 3},   {4, 5},   {6, 7},   {8, 9},   {10, 11}, {12, 13}, {14, 15}, {16, 17},
    {18, 19}, {20, 21}, {22, 23}, {0, 2},   {1, 3},   {4, 6},   {5, 7},   {8, 10},  {9, 11},
    {12, 14}, {13, 15}, {16, 18}, {17, 19}, {20, 22}, {21, 23}, {1, 2},   {5, 6},   {9, 10},
    {13, 14}, {17, 18}, {21, 22}, {0, 4},   {1, 5},   {2, 6},   {3, 7},   {8, 12},  {9, 13},
    {10, 14}, {11, 15}, {16, 20}, {17, 21}, {18, 22}, {19, 23}, {2, 4},   {3, 5},   {10, 12},
    {11, 13}, {18, 20}, {19, 21}, {1, 2},   {3, 4},   {5, 6},   {9, 10},  {11, 12}, {13, 14},
    {17, 18}, {19, 20}, {21, 22}, {0, 8},   {1, 9},   {2, 10},  {3, 11},  {4, 12},  {5, 13},
    {6, 14},  {7, 15},  {16, 24}, {4, 8},   {5, 9},   {6, 10},  {7, 11},  {20, 24}, {2, 4},
    {3, 5},   {6, 8},   {7, 9},   {10, 12}, {11, 13}, {18, 20}, {19, 21}, {22, 24}, {1, 2},
    {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 12}, {13, 14}, {17, 18}, {19, 20}, {21, 22},
    {23, 24}, {0, 16},  {1, 17},  {2, 18},  {3, 19},  {4, 20},  {5, 21},  {6, 22},  {7, 23},
    {8, 24},  {8, 16},  {9, 17},  {10, 18}, {11, 19}, {12, 20}, {13, 21}, {6, 10},  {7, 11},
    {12, 16}, {13, 17}, {10, 12}, {11, 13}, {11, 12},
}};
