// libFuzzer target for the SQL engine's one entry point: every input is
// parsed, and what parses is prepared and run over a small table pair.
// Built and run by scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/sql/parser.h"
#include "data/sql/query.h"
#include "tests/data/fixtures/memory_source.h"

namespace {

using namespace porutomu::data;

const testing::MemorySource& source()
{
    static const testing::MemorySource s = [] {
        testing::MemorySource m;
        m.add("t", {{"a", ValueType::Long}, {"b", ValueType::Text}, {"c", ValueType::DateTime}})
            .row({Value::longInt(1), Value::text("x"), Value::dateTime(1.5)})
            .row({Value(), Value(), Value()})
            .row({Value::longInt(3), Value::text("ｱ"), Value::dateTime(-3)});
        m.add("u", {{"a", ValueType::Currency}, {"d", ValueType::Boolean}})
            .row({Value::currency(10000), Value::boolean(true)})
            .row({Value(), Value::boolean(false)});
        return m;
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    auto st = sql::parseStatement(sql);
    if (!st)
        return 0;
    auto q = sql::Query::prepare(*st, source());
    if (!q)
        return 0;
    std::size_t rows = 0;
    (void)q->run([&](const std::vector<Value>&) { return ++rows < 10000; });
    return 0;
}
