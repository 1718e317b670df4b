// The seven report definitions of the program, as constant data.
#pragma once

#include <array>
#include <string_view>

#include "reports/model.h"

namespace porutomu::reports {

// One entry per report, in catalogue order. `definition` is nullptr while
// that report's definition has not been written yet.
struct DefinitionSlot {
    std::string_view name;
    const ReportDefinition* definition;
};

const std::array<DefinitionSlot, 7>& definitionSlots();

// The definition named exactly `name`, or nullptr (unknown, or not written yet).
const ReportDefinition* findDefinition(std::string_view name);

// The notebook reports.
const ReportDefinition& diaryDefinition();     // 日記
const ReportDefinition& scheduleDefinition();  // スケジュール
const ReportDefinition& memoDefinition();      // メモ

// The long Japanese date with weekday: " 1999年 9月 5日 日曜日".
inline constexpr std::string_view kLongJapaneseDate = "\" \"yyyy\"年 \"M\"月 \"d\"日 \"dddd";

// "ぽるとむﾃﾞｰﾀﾍﾞｰｽﾚﾎﾟｰﾄ - NAME (DataReport)"
std::string windowCaption(std::string_view reportName);

}  // namespace porutomu::reports
