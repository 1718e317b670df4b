// The seven report definitions of the program, as constant data.
#pragma once

#include <array>
#include <string_view>

#include "reports/model/model.h"

namespace porutomu::reports {

// One entry per report, in catalogue order.
struct DefinitionSlot {
    std::string_view name;
    const ReportDefinition* definition;
};

const std::array<DefinitionSlot, 7>& definitionSlots();

// The definition named exactly `name`, or nullptr.
const ReportDefinition* findDefinition(std::string_view name);

// The notebook reports.
const ReportDefinition& diaryDefinition();     // 日記
const ReportDefinition& scheduleDefinition();  // スケジュール
const ReportDefinition& memoDefinition();      // メモ

// The music reports: one block per album, and the albums with their tracks
// (the one grouped report).
const ReportDefinition& musicCollectionDefinition();  // 音楽コレクション
const ReportDefinition& tracksDefinition();           // 収録曲

// The address book: every field of a record, and one address label per record.
const ReportDefinition& addressDefinition();       // 住所
const ReportDefinition& addressLabelDefinition();  // 宛名ラベル

// The long Japanese date with weekday: " 1999年 9月 5日 日曜日".
inline constexpr std::string_view kLongJapaneseDate = "\" \"yyyy\"年 \"M\"月 \"d\"日 \"dddd";

// "ぽるとむﾃﾞｰﾀﾍﾞｰｽﾚﾎﾟｰﾄ - NAME (DataReport)"
std::string windowCaption(std::string_view reportName);

}  // namespace porutomu::reports
