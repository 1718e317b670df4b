/*
 * Holds the report catalogue and runs one report request against it. runReportRequest checks both
 * range texts with isNumericRangeText, finds the catalogue row by the combo text and builds the
 * query with buildQuery. It then runs seven steps through the two interfaces in RequestTarget.
 * Each step runs whatever the earlier ones returned, and failures, including running out of
 * memory, are collected in the outcome instead of stopping the run.
 */
#include "request/request.h"

#include <new>
#include <string>

namespace porutomu::request {
namespace {

// Shared by 住所 and 宛名ラベル, which send the same query to the same member, 1036, and differ only in
// the report shown.
constexpr std::string_view kAddressPrefix = "SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN ";

// Every prefix ends in "BETWEEN " so the start of the range follows directly. Only 収録曲 has a
// suffix, which joins the albums to their tracks.
const std::array<CatalogueRow, 7> kCatalogue = {{
    {"音楽コレクション", "SELECT * FROM 音楽コレクション WHERE アルバムID BETWEEN ", {}, 1030, "音楽コレクション"},
    // The albums of the typed range with their tracks. (Once a fixed 1 to
    // 10, which hid every later album whatever range was typed.)
    {"収録曲", "SELECT * From 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN ",
     " AND 音楽コレクション.アルバムID = 収録曲.アルバムID", 1037, "収録曲"},
    {"住所", kAddressPrefix, {}, 1036, "住所"},
    {"宛名ラベル", kAddressPrefix, {}, 1036, "宛名ラベル"},
    {"日記", "SELECT * FROM 日記帳 WHERE ID BETWEEN ", {}, 1034, "日記"},
    {"スケジュール", "SELECT * FROM スケジュール帳 WHERE ID BETWEEN ", {}, 1026, "スケジュール"},
    {"メモ", "SELECT * FROM メモ帳 WHERE ID BETWEEN ", {}, 1028, "メモ"},
}};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const std::array<CatalogueRow, 7>& reportCatalogue() { return kCatalogue; }

// A linear scan of the seven rows that returns the first exact match; the list texts are all
// distinct.
const CatalogueRow* findCatalogueRow(std::string_view comboText)
{
    for (const auto& row : kCatalogue)
        if (row.listText == comboText)
            return &row;
    return nullptr;
}

// Traces: " -12.5e+3 " and ".5" pass. "." fails because it has no digits, "1e" fails because the
// exponent has no digits, and ",1" fails because a comma before any digit ends the whole part and
// leaves text over.
bool isNumericRangeText(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Whole part: digits, with single commas only between digits.
    std::size_t digits = 0;
    while (i < n) {
        if (isDigit(s[i])) {
            ++digits, ++i;
        } else if (s[i] == ',' && digits > 0 && i + 1 < n && isDigit(s[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    // Fraction digits count toward the total, so ".5" passes while "." alone does not.
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++digits, ++i;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < n && isDigit(s[i]))
            ++expDigits, ++i;
        if (expDigits == 0)
            return false;
    }
    // After the trailing blanks the text must end, so "12 34" fails at the 3.
    while (i < n && isBlank(s[i]))
        ++i;
    return i == n;
}

std::string buildQuery(const CatalogueRow& row, std::string_view from, std::string_view to)
{
    // For the 日記 row with "1" and "10" this gives "SELECT * FROM 日記帳 WHERE ID BETWEEN 1 AND 10",
    // with any blanks in the texts kept as typed.
    std::string q(row.queryPrefix);
    q += from;
    q += " AND ";
    q += to;
    q += row.querySuffix;
    return q;
}

std::string_view describeRequestStep(RequestStep step)
{
    switch (step) {
    case RequestStep::Close: return "closing the previous records";
    case RequestStep::SetSource: return "setting the report's query";
    case RequestStep::Open: return "running the report's query";
    case RequestStep::Requery: return "reading the records again";
    case RequestStep::Bind: return "binding the report to its records";
    case RequestStep::Refresh: return "refreshing the report";
    case RequestStep::Show: return "writing the report";
    }
    // Reached only by a value outside the enumerators, such as one produced by a cast.
    return "a step of the request";
}

RequestOutcome runReportRequest(std::string_view text1, std::string_view text2, std::string_view comboText,
                                const RequestTarget& target)
{
    RequestOutcome outcome;
    // 1. The range check, the one step with a message.
    if (!isNumericRangeText(text1) || !isNumericRangeText(text2)) {
        // The message is the only effect: no recordset or report step runs.
        target.reports.showRangeMessage();
        outcome.kind = RequestOutcome::Kind::RangeRejected;
        return outcome;
    }
    // 2. The catalogue row, by exact text.
    const CatalogueRow* row = findCatalogueRow(comboText);
    // An unknown report gives no message, and outcome.row stays null.
    if (!row) {
        outcome.kind = RequestOutcome::Kind::NoSuchReport;
        return outcome;
    }
    outcome.row = row;
    // 3 to 10: each runs whatever happened before it. A step that runs out
    // of memory fails like any other: the program goes on.
    auto step = [&](RequestStep which, const auto& run) {
        data::Status st;
        try {
            st = run();
        } catch (const std::bad_alloc&) {
            st = data::makeError(data::ErrorCode::OutOfMemory,
                                 "not enough memory for " + std::string(describeRequestStep(which)));
        }
        if (!st)
            outcome.failures.push_back({which, st.error()});
    };
    RecordsetSteps& recordsets = target.recordsets;
    ReportSteps& reports = target.reports;
    step(RequestStep::Close, [&] { return recordsets.closeRecordset(row->memberId); });
    // Built after Close and before SetSource. It is a local captured by reference, so it outlives
    // the lambda that uses it.
    const std::string query = buildQuery(*row, text1, text2);  // 4
    step(RequestStep::SetSource, [&] { return recordsets.setRecordsetSource(row->memberId, query); });
    step(RequestStep::Open, [&] { return recordsets.openRecordset(row->memberId); });
    step(RequestStep::Requery, [&] { return recordsets.requeryRecordset(row->memberId); });
    // The report steps run even when opening or requerying the recordset failed.
    step(RequestStep::Bind, [&] { return reports.bindReport(row->report); });
    step(RequestStep::Refresh, [&] { return reports.refreshReport(row->report); });
    step(RequestStep::Show, [&] { return reports.showReport(row->report); });
    return outcome;
}

}  // namespace porutomu::request
