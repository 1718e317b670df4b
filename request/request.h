// The report request: what one press of 出力 does. It checks the range,
// looks the report up in the catalogue, gives the chosen recordset member
// its query, then binds, refreshes and shows the report. Every step after the
// lookup runs even when the one before failed; failures are dropped.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace porutomu::request {

struct CatalogueRow {
    std::string_view listText;     // the text of Combo1 that selects the row
    std::string_view queryPrefix;  // completed with "FROM AND TO", then the suffix
    std::string_view querySuffix;  // what follows the range; mostly empty
    int memberId;                  // the recordset member receiving the query
    std::string_view report;       // the report bound and shown
};

// The seven rows, in the order the request tries them (the report list's order).
const std::array<CatalogueRow, 7>& reportCatalogue();

// The row whose list text equals `comboText` exactly (no trimming, width and
// case significant), or nullptr.
const CatalogueRow* findCatalogueRow(std::string_view comboText);

// Whether a range text reads as a number: optional blanks, an optional sign,
// digits with an optional decimal point and group separators (commas between
// digits of the whole part), an optional exponent (E or e, optional sign,
// digits), optional blanks. Blanks are spaces and tabs. An empty or blank text
// is not numeric. Whatever passes holds only digits, signs, ".", ",", "e",
// "E" and blanks, so inserting it into SQL cannot change what the statement
// does; a form the database rejects (such as 1,000) only fails to run.
bool isNumericRangeText(std::string_view text);

// The query of `row` for the range, the texts inserted verbatim: the
// prefix, FROM, " AND ", TO, the suffix.
std::string buildQuery(const CatalogueRow& row, std::string_view from, std::string_view to);

// The only message of the program.
inline constexpr std::string_view kRangeMessage = "数値以外は入力できません";
inline constexpr std::string_view kRangeMessageTitle = "エラー";

// The recordset steps of a request: the data environment's side.
class RecordsetSteps {
public:
    virtual ~RecordsetSteps() = default;
    virtual data::Status closeRecordset(int memberId) = 0;
    virtual data::Status setRecordsetSource(int memberId, const std::string& sql) = 0;
    virtual data::Status openRecordset(int memberId) = 0;
    virtual data::Status requeryRecordset(int memberId) = 0;
};

// The report steps of a request: the side of the window (or of the tool
// that writes the report instead of showing it).
class ReportSteps {
public:
    virtual ~ReportSteps() = default;
    // Shows the range message modally and returns when it is closed.
    virtual void showRangeMessage() = 0;
    virtual data::Status bindReport(std::string_view report) = 0;
    virtual data::Status refreshReport(std::string_view report) = 0;
    virtual data::Status showReport(std::string_view report) = 0;
};

// What the request needs of the program around it: both sides, each
// outliving the request.
struct RequestTarget {
    RecordsetSteps& recordsets;
    ReportSteps& reports;
};

// The steps after the lookup, in the order they run.
enum class RequestStep { Close, SetSource, Open, Requery, Bind, Refresh, Show };
// The step in words, for naming it in a message: "running the report's query".
std::string_view describeRequestStep(RequestStep step);

struct RequestOutcome {
    enum class Kind { RangeRejected, NoSuchReport, Ran };
    Kind kind = Kind::Ran;
    const CatalogueRow* row = nullptr;
    // The steps that failed and were skipped, in order: never shown by the
    // window, named by the export tool.
    struct Failure {
        RequestStep step;
        data::Error error;
    };
    std::vector<Failure> failures;
};

RequestOutcome runReportRequest(std::string_view text1, std::string_view text2, std::string_view comboText,
                                const RequestTarget& target);

}  // namespace porutomu::request
