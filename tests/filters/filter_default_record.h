// The record a pixel function of the catalogue takes at its dialog's defaults, built from its
// default cells as the filter lab builds it (the gradient map's colour stops, a complex record's
// block, the floor's two textures made here), with chosen cells replaced.
#pragma once

#include "filters/algorithms/filter_catalogue.h"
#include "filters/dialogs/filter_defaults.h"
#include "paint/gradient/gradient_stops.h"

#include <cstring>
#include <map>
#include <span>
#include <vector>

namespace filtertest {

// Turns a catalogue entry's default cells into the record its pixel function reads through argp.
// The constructor fetches the cells, applies the replacements, spreads them into bytes and lets
// the record size choose the form: gradient map, complex, floor or the plain bytes. The object
// owns everything argp leads to, so it must outlive the call that uses it.
struct SDefaultRecord
{
    // cells: index -> value, replacing the default's.
    SDefaultRecord(const SFilterCatalogueEntry &e, const SFilterDefaultsFor &at,
                   const std::map<size_t, uint32_t> &replaced = {})
    {
        std::vector<uint32_t> cells = filterDefaultValues(e.name, at);
        // at() throws for an index past the defaults, so a wrong replacement cannot pass
        // unnoticed.
        for (const auto &[i, v] : replaced)
            cells.at(i) = v;
        // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
        for (uint32_t c : cells)
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(c >> (8 * k)));
        if (e.recordSize == kFltObjGradientMapSize)
            buildGradient(cells);
        else if (e.recordSize == kFltObjComplexSize)
            buildComplex();
        else if (e.recordSize == kFltFloorSize)
            buildFloor();
        else if (e.recordSize > 0)
            argp = bytes.data();
    }
    // Not copyable: argp and the pointers inside the records lead to this object's own members,
    // and a copy's would still lead to the original.
    SDefaultRecord(const SDefaultRecord &) = delete;
    SDefaultRecord &operator=(const SDefaultRecord &) = delete;

    void buildGradient(const std::vector<uint32_t> &cells)
    {
        initFltObjGradientMap(gradient);
        // Cell 0 carries two flags, bit 0 and bit 8; each later cell is one stop.
        gradient.reverse = (cells.at(0) & 1) != 0;
        gradient.protect = (cells.at(0) & 0x100) != 0;
        for (size_t i = 1; i < cells.size(); ++i) {
            sRGBA c;
            c.R = uint8_t(cells[i] >> 16), c.G = uint8_t(cells[i] >> 8), c.B = uint8_t(cells[i]);
            c.A = 255;
            // The low 24 bits are the colour, always opaque, and the top byte is passed on
            // separately.
            stops.setColor(int32_t(i - 1), c, 0x10000, uint8_t(cells[i] >> 24));
        }
        stops.refresh();
        gradient.crsg = &stops;
        argp = &gradient;
    }
    void buildComplex()
    {
        const size_t head = 8 * 4;
        // At least eight cells must be present, as the unsigned subtraction would wrap; what
        // follows them is the block.
        const size_t block = bytes.size() - head;
        initFltObjComplex(complex, 1, uint16_t(block));
        std::memcpy(&complex.data0, bytes.data(), head);
        // A view into bytes, which must not grow or shrink from here on.
        complex.data = std::span<const uint8_t>(bytes.data() + head, block);
        argp = &complex;
    }
    void buildFloor()
    {
        initFltFloor(floor);
        std::memcpy(&floor.sfloor, bytes.data(), sizeof floor.sfloor);
        for (int i = 0; i < 2; ++i) {
            textures[i].Resize(256, 256);
            // A checkerboard of 16-pixel squares: (0, 0) is blue, (16, 0) light grey, (16, 16)
            // blue again.
            for (int32_t y = 0; y < 256; ++y)
                for (int32_t x = 0; x < 256; ++x)
                    textures[i].seek32(x, y)->all = ((x ^ y) & 16) ? 0xFFE0E0E0u : 0xFF404080u;
            floor.stex[size_t(i)].tc = &textures[i];
            floor.stex[size_t(i)].dpi = 72;
        }
        argp = &floor;
    }

    std::vector<uint8_t> bytes;
    // Stays null for an entry whose record size is 0.
    const void *argp = nullptr;
    sFltObjGradientMap gradient{};
    CColorSlotGroup stops;
    sFltObjComplex complex{};
    SFltFloor floor;
    TMTC textures[2];
};

} // namespace filtertest
