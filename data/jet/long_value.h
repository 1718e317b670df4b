// Memo and OLE values: inline, in one long-value row, or in a chain of them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/format.h"

namespace porutomu::data::jet {

class PageFile;

// The long-value chain rows read within one scan. The desktop database never
// lets two values share a chain, and a shared one would let a small file make
// a scan hold the same text over and over: while a scan's Scope is in force,
// a chain row that an earlier value of the scan used is damage.
class LongValueScan {
public:
    // Puts `scan` in force for readLongValue on this thread until the scope
    // ends (scopes nest: the outer one is in force again after).
    class Scope {
    public:
        explicit Scope(LongValueScan& scan);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LongValueScan* m_outer;
    };

    // The scan in force on this thread, or null.
    static LongValueScan* current();
    // Notes chain row `pgRow`; false when the scan has read it before.
    bool claim(std::uint32_t pgRow) { return m_rows.insert(pgRow).second; }

private:
    std::unordered_set<std::uint32_t> m_rows;
};

// Reads the value whose 12-byte header (and inline data) is `field`, and
// appends its raw bytes to `out`. `scratch` is a reusable page buffer.
Status readLongValue(const PageFile& file, const JetFormat& format, Bytes field, std::string& out,
                     std::vector<std::uint8_t>& scratch);

}  // namespace porutomu::data::jet
