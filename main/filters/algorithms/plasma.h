// The midpoint-displacement noise of the clouds and plasma filters: a channel of power-of-two
// size, grown from four seeded points by halving cells, each new point the rounded mean of four
// neighbours plus a draw of the seeded generator. Every level restarts the generator from the
// seed with a smaller amplitude, and every coordinate wraps, so the noise tiles seamlessly and the
// same seed gives the same channel.
#pragma once

#include "core/base/geometry.h"
#include "core/base/numeric.h"
#include "core/image/channel.h"
#include "filters/core/filter_progress.h"

#include <cstdint>
#include <limits>
#include <vector>

// The cell rows one level of the noise must do (ascending), its centres and its edges.
struct SPlasmaCells
{
    std::vector<int32_t> centres, edges;
};

class TPlasma
{
  public:
    TPlasma() = default;
    virtual ~TPlasma() = default;
    TPlasma(const TPlasma &) = delete;
    TPlasma &operator=(const TPlasma &) = delete;

    // The noise for an area of AWidth x AHeight (at least 1 x 1): a channel of the smallest
    // powers of two not below them. Contrast is RandValue (the amplitude of the first level).
    // An area of one pixel gives the first seed alone. False when the channel cannot be had.
    bool Generate(int32_t AWidth, int32_t AHeight, uint32_t Seed, float RandValue);
    const TChannel &channel1() const { return FChannel1; }

    // The steps written plainly, every coordinate wrapped as it is used: the oracle the tests
    // hold the row-wise steps to.
    bool plainSteps = false;
    // The row-wise steps in bands of cell rows on the work threads, each band's generator started
    // at the draw the serial walk reaches there: the same channel, sooner.
    bool bandSteps = false;
    // With bandSteps: only rows y0 .. y1 - 1 of the channel need be as the whole walk makes them
    // (a preview's part); the others are left undefined. All rows by default.
    void needRows(int32_t y0, int32_t y1) { FRow0 = y0, FRow1 = y1; }
    // With bandSteps: where the steps report their draws as they are done. Generate plans their
    // count and progressAfter more, the units the caller reports once the noise is made.
    CFilterProgress *progress = nullptr;
    int64_t progressAfter = 0;

  protected:
    virtual void StepCentres();
    virtual void StepEdges();
    virtual bool Setup(int32_t AWidth, int32_t AHeight, float RandValue, uint32_t Seed);

    // Resized to FSize and filled with 128 (with needRows, the rows that are read); false when
    // it cannot be had.
    bool sizeChannel(TChannel &ch);
    // With needRows and bandSteps: the cell rows of each level and the rows to fill.
    void planRows();
    // The amplitude of the current level: the generator restarts from the seed within it.
    void restartRand(long double amplitude);
    // The channels each point draws for, and the draws the band steps of all levels make.
    virtual int32_t channelCount() const { return 1; }
    int64_t bandDraws() const;

    TChannel FChannel1;
    SRand FRand;
    int32_t FRow0 = 0, FRow1 = std::numeric_limits<int32_t>::max();
    // The cell rows of each level and of the current one, and the rows read before the first,
    // when only some rows are needed (empty otherwise).
    std::vector<SPlasmaCells> FLevelCells;
    const SPlasmaCells *FCells = nullptr;
    std::vector<uint8_t> FNeedRows;
    int32_t FSkip = 0;
    int32_t FHalf = 0;
    sPos FMask;
    sSize FSize;
    int32_t FRandValue = 0;
    uint32_t FSeed = 0;
};

// Three channels; every point draws its three values in channel order 1, 2, 3.
class TPlasma3 : public TPlasma
{
  public:
    const TChannel &channel2() const { return FChannel2; }
    const TChannel &channel3() const { return FChannel3; }

  protected:
    void StepCentres() override;
    void StepEdges() override;
    bool Setup(int32_t AWidth, int32_t AHeight, float RandValue, uint32_t Seed) override;
    int32_t channelCount() const override { return 3; }

    TChannel FChannel2;
    TChannel FChannel3;
};
