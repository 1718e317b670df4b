// The report list of the main window, in catalogue order.
#pragma once

#include <array>
#include <string_view>

namespace porutomu::app {

inline constexpr std::array<std::string_view, 7> kReportListTexts = {
    "音楽コレクション", "収録曲", "住所", "宛名ラベル", "日記", "スケジュール", "メモ",
};

}  // namespace porutomu::app
