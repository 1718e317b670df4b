// libFuzzer target for the display-format interpreter. The first eight bytes
// are the date (any double, NaN and infinities included, as a damaged file
// may hold), the next one picks the locale, the rest is the format text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "reports/format/format.h"

using namespace porutomu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    double days = 0;
    std::memcpy(&days, data, sizeof days);
    static constexpr int kLocales[] = {1041, 1033, 0, -1};
    const int locale = kLocales[data[8] % 4];
    const std::string_view format(reinterpret_cast<const char*>(data + 9), size - 9);

    (void)reports::formatDate(days, format, locale);
    const reports::DisplayFormat display{std::string(format), locale};
    (void)reports::formatValue(data::Value::dateTime(days), display);
    (void)reports::formatValue(data::Value::dbl(days), display);
    (void)reports::formatValue(data::Value::text(std::string(format)), display);
    float single = 0;
    std::memcpy(&single, data, sizeof single);
    (void)reports::generalForm(data::Value::single(single));
    std::int64_t scaled = 0;
    std::memcpy(&scaled, data, sizeof scaled);
    (void)reports::generalForm(data::Value::currency(scaled));
    return 0;
}
