// Turns one row of values into the bytes of a Jet 3 row: fixed area, null
// mask, variable data, and references to long values, which it stores on
// long-value pages when they are large or the row would not fit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/value.h"
#include "tools/jetwriter/long_values.h"
#include "tools/jetwriter/table_layout.h"
#include "tools/jetwriter/text_encoder.h"

namespace porutomu::tools::jetwriter {

// Jackcess's Jet 3 row limit, a little under the page's 2036 bytes.
inline constexpr std::size_t kMaxRowSize = 2012;

class RowBuilder {
public:
    RowBuilder(TextEncoder& encoder, LongValueStore& longValues) : m_encoder(encoder), m_longValues(longValues) {}

    // Writes the row for `values` (one per column) to `row`. `pagesLeft`
    // bounds the long-value pages it may add. On an error nothing is stored.
    data::Status build(const TableLayout& t, const std::vector<data::Value>& values, std::uint32_t pagesLeft,
                       std::vector<std::uint8_t>& row);

private:
    // Fills the fixed area, the null mask and the variable fields.
    data::Status encodeValues(const TableLayout& t, const std::vector<data::Value>& values);
    // Row size with the long values of `inlineCols` inline and the others referenced.
    std::size_t measure(const TableLayout& t, const std::vector<data::Value>& values,
                        const std::vector<std::size_t>& inlineCols) const;
    // Fixed columns go to the fixed area, the others to `varOut`.
    data::Status encodeField(const TableLayout& t, const ColumnLayout& c, const data::Value& v, std::string& varOut);

    TextEncoder& m_encoder;
    LongValueStore& m_longValues;
    // Scratch space reused row after row.
    std::vector<std::uint8_t> m_fixed;
    std::vector<std::uint8_t> m_mask;
    std::vector<std::string> m_var;
    std::vector<std::string_view> m_varViews;
};

}  // namespace porutomu::tools::jetwriter
