/*
 * Splits CSV text into records of fields, each keeping its text and whether it was quoted, and
 * flattens them to plain strings. parseCsv walks the text once by index. A quote that opens a
 * field reads up to its closing quote, turning doubled quotes into one, while commas end fields
 * and CR, LF or CRLF end records.
 */
#include "tests/support/csv.h"

namespace porutomu::test {

std::vector<CsvRecord> parseCsv(const std::string& csv)
{
    std::vector<CsvRecord> rows;
    CsvRecord row;
    CsvField field;
    std::size_t i = 0;
    bool fieldStarted = false;
    auto endField = [&] {
        row.push_back(std::move(field));
        field = CsvField{};
        fieldStarted = false;
    };
    while (i < csv.size()) {
        char c = csv[i];
        // A quote opens a quoted field only when nothing of the field has been read yet. A quote
        // in the middle of a field is kept as text, and characters after a closing quote are
        // appended.
        if (!fieldStarted && c == '"') {
            field.quoted = true;
            fieldStarted = true;
            ++i;
            while (i < csv.size()) {
                if (csv[i] == '"') {
                    if (i + 1 < csv.size() && csv[i + 1] == '"') {
                        field.text.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.text.push_back(csv[i++]);
            }
            continue;
        }
        if (c == ',') {
            endField();
            ++i;
        } else if (c == '\r' || c == '\n') {
            // A blank line gives a record holding one empty unquoted field.
            endField();
            rows.push_back(std::move(row));
            row.clear();
            // CRLF is consumed as one break, so it does not yield an extra empty record.
            i += (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ? 2 : 1;
        } else {
            fieldStarted = true;
            field.text.push_back(c);
            ++i;
        }
    }
    // Flushes a last record that has no line break. Text ending "a," gives a final empty field,
    // and empty text gives no records.
    if (fieldStarted || !row.empty())
        endField(), rows.push_back(std::move(row));
    return rows;
}

std::vector<std::vector<std::string>> parseCsvTexts(const std::string& csv)
{
    std::vector<std::vector<std::string>> rows;
    for (auto& record : parseCsv(csv)) {
        rows.emplace_back();
        for (auto& field : record)
            rows.back().push_back(std::move(field.text));
    }
    return rows;
}

}  // namespace porutomu::test
