#include "tools/jetwriter/row_layout.h"

#include <cstdint>

namespace porutomu::tools::jetwriter {
namespace {

struct Geometry {
    std::size_t eod = 0;        // offset of the EOD byte, just past the var data
    std::size_t realJumps = 0;  // boundaries the var data crosses
    std::size_t jumps = 0;      // entries written, filler included
    std::size_t total = 0;
    bool solvable = true;
};

Geometry geometry(std::size_t fixedAreaSize, std::size_t varBytes, std::size_t n, bool hasVarColumns,
                  std::size_t maskBytes)
{
    Geometry g;
    g.eod = 1 + fixedAreaSize + varBytes;
    if (!hasVarColumns) {
        g.total = 1 + fixedAreaSize + maskBytes;
        return g;
    }
    g.realJumps = g.eod / 256;
    // Readers count (total - 1) / 256 jump entries, and take the last one for
    // a filler when the data ends below it. Find J with J == (L - 1) / 256.
    for (std::size_t j = g.realJumps; j <= g.realJumps + 1; ++j) {
        const std::size_t total = g.eod + 1 + n + j + 1 + maskBytes;
        if ((total - 1) / 256 == j) {
            g.jumps = j;
            g.total = total;
            return g;
        }
    }
    g.solvable = false;
    g.total = SIZE_MAX;
    return g;
}

}  // namespace

std::size_t rowSize(std::size_t fixedAreaSize, std::size_t varBytes, std::size_t varCount, bool hasVarColumns,
                    std::size_t maskBytes)
{
    return geometry(fixedAreaSize, varBytes, varCount, hasVarColumns, maskBytes).total;
}

data::Status layoutRow(const RowParts& p, std::vector<std::uint8_t>& out)
{
    std::size_t varBytes = 0;
    for (auto f : p.varFields)
        varBytes += f.size();
    const Geometry g = geometry(p.fixedArea.size(), varBytes, p.varFields.size(), p.hasVarColumns, p.nullMask.size());
    if (!g.solvable)
        return data::makeError(data::ErrorCode::State, "row has too many variable columns for a jump table");
    out.clear();
    out.reserve(g.total);
    out.push_back(p.columnCount);
    out.insert(out.end(), p.fixedArea.begin(), p.fixedArea.end());
    if (p.hasVarColumns) {
        const std::size_t n = p.varFields.size();
        // offsets[0..n-1] = field starts, offsets[n] = EOD.
        std::vector<std::size_t> offsets;
        offsets.reserve(n + 1);
        for (auto f : p.varFields) {
            offsets.push_back(out.size());
            out.insert(out.end(), f.begin(), f.end());
        }
        offsets.push_back(out.size());
        for (std::size_t i = n + 1; i-- > 0;)
            out.push_back(static_cast<std::uint8_t>(offsets[i] & 0xFF));
        // jump[k-1] = first entry at or beyond 256 * k; a column spanning
        // several boundaries repeats its entry.
        std::vector<std::uint8_t> jumps;
        for (std::size_t k = 1; k <= g.realJumps; ++k) {
            std::size_t i = 0;
            while (offsets[i] < 256 * k)
                ++i;
            jumps.push_back(static_cast<std::uint8_t>(i));
        }
        if (g.jumps > g.realJumps)
            out.push_back(0xFF);  // filler: readers skip the last jump when the data ends below it
        for (std::size_t k = jumps.size(); k-- > 0;)
            out.push_back(jumps[k]);
        out.push_back(static_cast<std::uint8_t>(n));
    }
    out.insert(out.end(), p.nullMask.begin(), p.nullMask.end());
    return {};
}

}  // namespace porutomu::tools::jetwriter
