// Turns the bytes of one stored row into typed values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/format.h"
#include "data/jet/table_def.h"
#include "data/value.h"

namespace porutomu::data::jet {

class CodePageCodec;
class PageFile;

class RowDecoder {
public:
    // All references must outlive the decoder.
    RowDecoder(const PageFile& file, const JetFormat& format, const CodePageCodec& codec, const TableDefinition& table);

    // Decodes `row` into one value per column of the table, in column order.
    // With `only`, just the columns i where only[i] == `wanted` are decoded
    // and the others are left as they are.
    Status decode(Bytes row, std::vector<Value>& out, const std::vector<bool>* only = nullptr, bool wanted = true);

private:
    Status decodeVariableOffsets(Bytes row, std::size_t maskBytes);
    Status decodeField(const JetColumn& column, Bytes field, Value& out);
    void decodeText(Bytes raw, Value& out) const;

    const PageFile& m_file;
    const JetFormat& m_format;
    const CodePageCodec& m_codec;
    const TableDefinition& m_table;
    std::vector<std::uint32_t> m_varOffsets;  // relative to the row start; last entry ends the data
    std::vector<std::uint8_t> m_scratchPage;
    std::string m_scratchBytes;
};

}  // namespace porutomu::data::jet
