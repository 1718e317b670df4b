// libFuzzer target for the range check of the report request. The first byte
// picks the catalogue row; the rest is the two range texts, split at the
// first NUL. Whatever the check lets through holds only the characters it
// promises, and the query built from it, when it parses at all, has the
// shape of the same query over an ordinary range: the texts can change the
// numbers, never what the statement does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/sql/parser.h"
#include "request/request.h"

using namespace porutomu;
using namespace porutomu::data::sql;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool onlyNumericCharacters(std::string_view text)
{
    return text.find_first_not_of("0123456789+-.,eE \t") == std::string_view::npos;
}

// Same tree, literals aside.
bool sameShape(const Expr& a, const Expr& b)
{
    if (a.kind != b.kind || a.negated != b.negated || a.args.size() != b.args.size())
        return false;
    if (a.kind == Expr::Kind::Column && (a.table != b.table || a.column != b.column))
        return false;
    if (a.kind == Expr::Kind::Compare && a.op != b.op)
        return false;
    for (std::size_t i = 0; i < a.args.size(); ++i)
        if (!sameShape(*a.args[i], *b.args[i]))
            return false;
    return true;
}

bool sameShape(const Statement& a, const Statement& b)
{
    if (a.items.size() != b.items.size() || a.tables.size() != b.tables.size() || !a.where != !b.where)
        return false;
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (a.items[i].kind != b.items[i].kind || a.items[i].table != b.items[i].table ||
            a.items[i].column != b.items[i].column)
            return false;
    for (std::size_t i = 0; i < a.tables.size(); ++i)
        if (a.tables[i].name != b.tables[i].name)
            return false;
    return !a.where || sameShape(*a.where, *b.where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto& catalogue = request::reportCatalogue();
    const auto& row = catalogue[data[0] % catalogue.size()];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto cut = input.find('\0');
    const std::string_view from = input.substr(0, cut);
    const std::string_view to = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    const bool fromOk = request::isNumericRangeText(from);
    const bool toOk = request::isNumericRangeText(to);
    check(!fromOk || onlyNumericCharacters(from));
    check(!toOk || onlyNumericCharacters(to));
    if (!fromOk || !toOk || row.queryPrefix.empty())
        return 0;

    auto reference = parseStatement(request::buildQuery(row, "1", "2"));
    check(static_cast<bool>(reference));
    if (auto built = parseStatement(request::buildQuery(row, from, to)))
        check(sameShape(*reference, *built));
    else
        check(built.error().code == data::ErrorCode::Syntax);
    return 0;
}
