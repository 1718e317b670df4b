/*
 * Tests the report request path: the numeric check on typed range texts, the catalogue that maps a
 * combo box text to a member ID and report name, the SQL built from a row and the range as typed,
 * and runReportRequest. runReportRequest checks the range first, then looks up the row, then
 * drives recordset and report steps through a RequestTarget. A recording double logs every call of
 * both sides in one list, so the tests can compare exact order. It can also fail chosen steps,
 * showing that a request keeps going and collects each failure.
 */
#include <gtest/gtest.h>

#include "app/report_list.h"
#include "request/request.h"

using namespace porutomu;
using namespace porutomu::request;

// Going by these cases, blanks (space or tab) may surround the number. It takes one leading sign,
// digits with commas only between digits before the point, an optional point with digits on either
// side, and an exponent with an optional sign and at least one digit. Hex, repeated signs, inner
// blanks, SQL-looking tails, full-width digits, quotes and a trailing newline all fail.
TEST(RangeCheck, NumericForms)
{
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {
        {"1", true},       {"  12  ", true},
        {"\t7", true},     {"-5", true},
        {"+5", true},      {"1.5", true},
        {".5", true},      {"5.", true},
        {"1,000", true},   {"12,345,678.25", true},
        {"1e3", true},     {"1E+03", true},
        {"2.5e-2", true},  {" -1,000.5E2 ", true},
        {"", false},       {"   ", false},
        {"abc", false},    {"1a", false},
        {"0x10", false},   {"1 2", false},
        {"--1", false},    {"+-1", false},
        {".", false},      {"-", false},
        {",1", false},     {"1,", false},
        {"1,,0", false},   {"1.2.3", false},
        {"1.5,0", false},  {"1e", false},
        {"1e+", false},    {"e5", false},
        {"1d2", false},    {"１２", false},
        {"1;DROP", false}, {"1 OR 1=1", false},
        {"1)", false},     {"'1'", false},
        {"1\n", false},    {"\u30001", false},  // a full-width space is not a blank here
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNumericRangeText(c.text), c.numeric) << '"' << c.text << '"';
}

// Holds whatever forms the check accepts. A passing range text can carry no quote, semicolon,
// parenthesis or other byte outside the list, and the queries below paste the range texts in as
// typed.
TEST(RangeCheck, WhatPassesCannotChangeTheStatement)
{
    // Every byte value, alone and around a digit: a passing text holds only
    // digits, signs, ".", ",", exponent letters and blanks.
    const std::string allowed = "0123456789+-.,eE \t";
    for (int b = 0; b < 256; ++b) {
        // Bytes 128 to 255 become negative values where char is signed, but the texts still carry
        // the same bytes.
        const char c = static_cast<char>(b);
        for (const std::string& text :
             {std::string(1, c), "1" + std::string(1, c), std::string(1, c) + "1", "1" + std::string(1, c) + "1"}) {
            if (isNumericRangeText(text)) {
                for (char t : text)
                    EXPECT_NE(allowed.find(t), std::string::npos) << "byte " << b;
            }
        }
    }
}

// The catalogue has one row per list text, in the same order. Lookup is exact: a leading or
// trailing blank, half-width kana, hiragana or an empty text finds no row. 住所 and 宛名ラベル share
// member 1036 but keep different report names.
TEST(Catalogue, RowsInListOrderAndExactLookup)
{
    const auto& rows = reportCatalogue();
    ASSERT_EQ(rows.size(), app::kReportListTexts.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].listText, app::kReportListTexts[i]);
    struct Case {
        const char* combo;
        int memberId;  // 0: no row
        const char* report;
    } cases[] = {
        {"音楽コレクション", 1030, "音楽コレクション"},
        {"収録曲", 1037, "収録曲"},
        {"住所", 1036, "住所"},
        {"宛名ラベル", 1036, "宛名ラベル"},
        {"日記", 1034, "日記"},
        {"スケジュール", 1026, "スケジュール"},
        {"メモ", 1028, "メモ"},
        {"メモ ", 0, ""},
        {" メモ", 0, ""},
        {"ﾒﾓ", 0, ""},
        {"", 0, ""},
        {"めも", 0, ""},
    };
    for (const auto& c : cases) {
        const CatalogueRow* row = findCatalogueRow(c.combo);
        if (c.memberId == 0) {
            EXPECT_EQ(row, nullptr) << c.combo;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.combo;
        EXPECT_EQ(row->memberId, c.memberId);
        EXPECT_EQ(row->report, c.report);
    }
}

// The range texts go in verbatim, blanks and commas included, and "5" to "1" stays in that order.
// Each report picks its own table and ID column, and 住所 and 宛名ラベル query the same table. For 収録曲
// the range limits the tracks' album ID, ahead of the join condition.
TEST(Catalogue, QueriesAsTyped)
{
    struct Case {
        const char* report;
        const char* from;
        const char* to;
        const char* sql;
    } cases[] = {
        {"メモ", "1", "1", "SELECT * FROM メモ帳 WHERE ID BETWEEN 1 AND 1"},
        {"日記", " 1 ", "1.5", "SELECT * FROM 日記帳 WHERE ID BETWEEN  1  AND 1.5"},
        {"スケジュール", "5", "1", "SELECT * FROM スケジュール帳 WHERE ID BETWEEN 5 AND 1"},
        {"住所", "1", "30", "SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN 1 AND 30"},
        {"宛名ラベル", "2", "3", "SELECT * FROM 個人住所録 WHERE 個人住所録ID BETWEEN 2 AND 3"},
        {"音楽コレクション", "1,000", "2", "SELECT * FROM 音楽コレクション WHERE アルバムID BETWEEN 1,000 AND 2"},
        // The tracks take the typed range too, before the join's condition.
        {"収録曲", "11", "20",
         "SELECT * From 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN 11 AND 20 AND "
         "音楽コレクション.アルバムID = 収録曲.アルバムID"},
        {"収録曲", " 3 ", "1.5",
         "SELECT * From 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN  3  AND 1.5 AND "
         "音楽コレクション.アルバムID = 収録曲.アルバムID"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildQuery(*findCatalogueRow(c.report), c.from, c.to), c.sql);
}

namespace {

// Logs the calls of both sides in one list; fails the steps named in `failing`.
class RecordingTarget : public RecordsetSteps, public ReportSteps {
public:
    // Builds a RequestTarget from this one object as both the recordset side and the report side,
    // so calls from both land in the single log in the order made.
    operator RequestTarget() { return {*this, *this}; }  // NOLINT: a test double of both sides

    // Verbs, the first word of a log entry, whose calls return a State error.
    std::vector<std::string> failing;
    // One entry per call, such as "open 1028". showRangeMessage logs "message" and returns no
    // status.
    std::vector<std::string> log;

    void showRangeMessage() override { log.push_back("message"); }
    data::Status closeRecordset(int id) override { return record("close " + std::to_string(id)); }
    data::Status setRecordsetSource(int id, const std::string& sql) override
    {
        return record("source " + std::to_string(id) + " " + sql);
    }
    data::Status openRecordset(int id) override { return record("open " + std::to_string(id)); }
    data::Status requeryRecordset(int id) override { return record("requery " + std::to_string(id)); }
    data::Status bindReport(std::string_view r) override { return record("bind " + std::string(r)); }
    data::Status refreshReport(std::string_view r) override { return record("refresh " + std::string(r)); }
    data::Status showReport(std::string_view r) override { return record("show " + std::string(r)); }

private:
    // The verb is the text up to the first space, so "source 1028 SELECT …" gives "source". The
    // entry is logged before the check, so failed steps still appear in the log.
    data::Status record(std::string entry)
    {
        const std::string verb = entry.substr(0, entry.find(' '));
        log.push_back(std::move(entry));
        for (const auto& f : failing)
            if (f == verb)
                return data::makeError(data::ErrorCode::State, verb + " failed");
        return {};
    }
};

}  // namespace

// For メモ (member 1028): close, set the source, open and requery on the recordset, then bind,
// refresh and show the report by name.
TEST(Request, StepsInOrder)
{
    RecordingTarget t;
    auto outcome = runReportRequest("1", "1", "メモ", t);
    EXPECT_EQ(outcome.kind, RequestOutcome::Kind::Ran);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(t.log,
              (std::vector<std::string>{"close 1028", "source 1028 SELECT * FROM メモ帳 WHERE ID BETWEEN 1 AND 1",
                                        "open 1028", "requery 1028", "bind メモ", "refresh メモ", "show メモ"}));
}

// Four of the seven steps fail, yet all seven run, show comes last, and the outcome is still Ran.
// The failures are kept in step order, from Close to Refresh.
TEST(Request, EveryStepRunsAfterAFailure)
{
    RecordingTarget t;
    t.failing = {"close", "open", "requery", "refresh"};
    auto outcome = runReportRequest("1", "9", "住所", t);
    EXPECT_EQ(outcome.kind, RequestOutcome::Kind::Ran);
    EXPECT_EQ(t.log.size(), 7u);
    EXPECT_EQ(t.log.back(), "show 住所");
    ASSERT_EQ(outcome.failures.size(), 4u);
    EXPECT_EQ(outcome.failures[0].step, RequestStep::Close);
    EXPECT_EQ(outcome.failures[3].step, RequestStep::Refresh);
}

// A bad from text, an empty to text and blanks only each end with the range message alone: no
// recordset or report step runs.
TEST(Request, RangeMessageEndsTheRequestBeforeTheLookup)
{
    for (auto [from, to] : {std::pair{"abc", "1"}, std::pair{"1", ""}, std::pair{" ", " "}}) {
        RecordingTarget t;
        auto outcome = runReportRequest(from, to, "メモ", t);
        EXPECT_EQ(outcome.kind, RequestOutcome::Kind::RangeRejected);
        EXPECT_EQ(t.log, std::vector<std::string>{"message"});
    }
    // The range check runs first even when no report matches.
    RecordingTarget t;
    EXPECT_EQ(runReportRequest("x", "1", "no such report", t).kind, RequestOutcome::Kind::RangeRejected);
    EXPECT_EQ(t.log, std::vector<std::string>{"message"});
}

// A combo text with no row, including one with a trailing blank, gives NoSuchReport and no call at
// all, not even the range message.
TEST(Request, UnknownReportDoesNothing)
{
    for (const char* combo : {"", "メモ ", "Memo"}) {
        RecordingTarget t;
        EXPECT_EQ(runReportRequest("1", "2", combo, t).kind, RequestOutcome::Kind::NoSuchReport);
        EXPECT_TRUE(t.log.empty());
    }
}
