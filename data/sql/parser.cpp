/*
 * Parses one SELECT statement into a Statement and reads Jet date literals. parseStatement
 * tokenizes the text, then a recursive-descent Parser walks the tokens with one index through a
 * select list, a table list, an optional WHERE condition, an optional ";" and the End token. The
 * condition grammar runs orExpr, andExpr, notExpr, predicate, operand, so OR binds loosest, NOT
 * binds tighter than AND, and parentheses restart at orExpr. Number literals are typed by
 * numberValue, and date literals become Jet date values through parseDateLiteral and its helpers.
 * Each error carries the character position of the token where parsing stopped.
 */
#include "data/sql/parser.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "data/datetime.h"
#include "data/sql/lexer.h"

namespace porutomu::data::sql {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only bare words can be keywords: a BracketIdentifier never matches, so "[from]" stays a name.
// Only ASCII case is folded, so "Select" and "SELECT" both match.
bool isWord(const Token& t, std::string_view word)
{
    if (t.kind != TokenKind::Identifier || t.text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(t.text[i]) != lowerAscii(word[i]))
            return false;
    return true;
}

// These words cannot be bare names in isName, and that includes NULL, TRUE and FALSE; written in
// brackets, they are names.
bool isKeyword(const Token& t)
{
    static constexpr std::string_view kWords[] = {"SELECT",  "FROM", "WHERE", "AND",  "OR",   "NOT",
                                                  "BETWEEN", "IS",   "NULL",  "LIKE", "TRUE", "FALSE"};
    for (auto w : kWords)
        if (isWord(t, w))
            return true;
    return false;
}

// A text literal's content is not echoed in messages; it is only named.
std::string describeToken(const Token& t)
{
    switch (t.kind) {
    case TokenKind::Identifier: return "\"" + t.text + "\"";
    case TokenKind::BracketIdentifier: return "\"[" + t.text + "]\"";
    case TokenKind::Number: return "the number " + t.text;
    case TokenKind::String: return "a text literal";
    case TokenKind::Date: return "the date #" + t.text + "#";
    default: return tokenKindName(t.kind);
    }
}

constexpr std::int64_t kCurrencyMaxUnits = 922337203685477;  // whole units a Currency holds

// A number literal: a Long when it is whole and fits, else an exact Currency
// when it has at most four decimals and fits, else a Double.
std::optional<Value> numberValue(const std::string& text, bool negative)
{
    // A literal with an exponent skips straight to the Double path.
    const bool hasExponent = text.find_first_of("eE") != std::string::npos;
    if (!hasExponent) {
        const auto dot = text.find('.');
        std::string whole = text.substr(0, dot);
        std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
        // Trailing zeros of the fraction are dropped first, so "2.50" has one decimal and "2.0"
        // none.
        while (!frac.empty() && frac.back() == '0')
            frac.pop_back();
        std::int64_t units = 0;
        // Up to 18 digits always fit an int64; a longer whole part goes to the Double path.
        bool fits = whole.size() <= 18;
        if (fits && !whole.empty())
            fits = std::from_chars(whole.data(), whole.data() + whole.size(), units).ec == std::errc();
        // Keeping units below kCurrencyMaxUnits keeps units * 10000 + 9999 within int64:
        // 922337203685476 * 10000 + 9999 is 9223372036854769999.
        if (fits && frac.size() <= 4 && units < kCurrencyMaxUnits) {
            std::int64_t scaled = units * 10000;
            std::int64_t f = 0;
            if (!frac.empty()) {
                std::from_chars(frac.data(), frac.data() + frac.size(), f);
                // The fraction is scaled to four places: "1.5" gives f = 5000 and scaled = 15000.
                for (std::size_t k = frac.size(); k < 4; ++k)
                    f *= 10;
            }
            scaled += f;
            if (negative)
                scaled = -scaled;
            // A value with no fraction left becomes a Long when it fits: "2.0" gives 2, and
            // "-2147483648" is still a Long. "3000000000" becomes a Currency of 30000000000000.
            if (frac.empty() && scaled % 10000 == 0) {
                const std::int64_t v = scaled / 10000;
                if (v >= INT32_MIN && v <= INT32_MAX)
                    return Value::longInt(static_cast<std::int32_t>(v));
            }
            return Value::currency(scaled);
        }
    }
    // Reached with an exponent, with more than four decimals, or with a whole part too large for
    // Currency; the sign is applied after parsing because the token itself holds no sign.
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;  // out of the range of a Double
    return Value::dbl(negative ? -d : d);
}

// Holds the tokens and a cursor. Each rule consumes the tokens it matches and leaves m_i on the
// first one it does not match, which its caller then examines.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    // The grammar is SELECT list FROM tables [WHERE condition] [;] followed by nothing. Leftover
    // tokens give an error that lists what could have come next.
    Result<Statement> statement()
    {
        Statement st;
        if (!isWord(cur(), "SELECT"))
            return expected("SELECT");
        ++m_i;
        if (auto status = selectList(st); !status)
            return status.error();
        if (!isWord(cur(), "FROM"))
            return expected(st.items.empty() ? "a field list" : "\",\" or FROM");
        ++m_i;
        if (auto status = tableList(st); !status)
            return status.error();
        if (isWord(cur(), "WHERE")) {
            ++m_i;
            auto cond = orExpr();
            if (!cond)
                return cond.error();
            st.where = std::move(*cond);
        }
        if (cur().kind == TokenKind::Semicolon)
            ++m_i;
        if (cur().kind != TokenKind::End)
            return expected(st.where ? "AND, OR or the end of the statement"
                                     : "\",\", WHERE or the end of the statement");
        return st;
    }

private:
    const Token& cur() const { return m_tokens[m_i]; }
    // Clamps to the last token, the End one, so lookahead past the end sees End instead of reading
    // outside the vector.
    const Token& at(std::size_t ahead) const { return m_tokens[std::min(m_i + ahead, m_tokens.size() - 1)]; }

    Error expected(const std::string& what) const
    {
        return sqlError(ErrorCode::Syntax, cur().position, "expected " + what + ", found " + describeToken(cur()));
    }

    bool isName(const Token& t) const
    {
        return t.kind == TokenKind::BracketIdentifier || (t.kind == TokenKind::Identifier && !isKeyword(t));
    }

    // A lone "*" must be the whole list; otherwise the list is comma-separated items of name,
    // table.name or table.*, each placed at its first token.
    Status selectList(Statement& st)
    {
        if (cur().kind == TokenKind::Star) {
            st.items.push_back({SelectItem::Kind::AllColumns, {}, {}, cur().position});
            ++m_i;
            return {};
        }
        while (true) {
            if (!isName(cur()))
                return expected("\"*\" or a field name");
            SelectItem item;
            item.position = cur().position;
            std::string first = cur().text;
            ++m_i;
            if (cur().kind == TokenKind::Dot) {
                ++m_i;
                item.table = std::move(first);
                if (cur().kind == TokenKind::Star) {
                    item.kind = SelectItem::Kind::TableColumns;
                    ++m_i;
                } else if (isName(cur())) {
                    item.kind = SelectItem::Kind::Column;
                    item.column = cur().text;
                    ++m_i;
                } else {
                    return expected("a field name or \"*\" after \".\"");
                }
            } else {
                item.kind = SelectItem::Kind::Column;
                item.column = std::move(first);
            }
            st.items.push_back(std::move(item));
            if (cur().kind != TokenKind::Comma)
                return {};
            ++m_i;
        }
    }

    // One or more comma-separated names, each kept with its position; aliases and joins are not
    // read here.
    Status tableList(Statement& st)
    {
        while (true) {
            if (!isName(cur()))
                return expected("a table name");
            st.tables.push_back({cur().text, cur().position});
            ++m_i;
            if (cur().kind != TokenKind::Comma)
                return {};
            ++m_i;
        }
    }

    // Nesting guard: parentheses and NOT are the only ways down.
    struct Depth {
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
        int& depth;
    };

    static std::unique_ptr<Expr> node(Expr::Kind kind, std::size_t position)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->position = position;
        return e;
    }

    using ExprResult = Result<std::unique_ptr<Expr>>;

    // Each call, whether from WHERE or from a parenthesis, counts one level; past kMaxNesting,
    // parsing stops with an error instead of recursing further.
    ExprResult orExpr()
    {
        Depth guard(m_depth);
        if (m_depth > kMaxNesting)
            return sqlError(ErrorCode::Syntax, cur().position, "the condition is nested too deeply");
        return chain("OR", Expr::Kind::Or, [this] { return andExpr(); });
    }

    ExprResult andExpr()
    {
        return chain("AND", Expr::Kind::And, [this] { return notExpr(); });
    }

    // Parses next() and, while the keyword follows, more next() results, folding them into one
    // n-ary node: "a OR b OR c" becomes one Or with three args. A single operand comes back
    // without a wrapper. The node takes the first operand's position.
    template <typename Next>
    ExprResult chain(std::string_view word, Expr::Kind kind, Next next)
    {
        auto first = next();
        if (!first)
            return first;
        if (!isWord(cur(), word))
            return first;
        auto n = node(kind, (*first)->position);
        n->args.push_back(std::move(*first));
        while (isWord(cur(), word)) {
            ++m_i;
            auto more = next();
            if (!more)
                return more;
            n->args.push_back(std::move(*more));
        }
        return ExprResult(std::move(n));
    }

    // NOT applies to the whole following NOT-expression, so "NOT NOT a" nests twice; each NOT
    // counts toward the nesting limit because each one recurses a level.
    ExprResult notExpr()
    {
        if (isWord(cur(), "NOT")) {
            Depth guard(m_depth);
            if (m_depth > kMaxNesting)
                return sqlError(ErrorCode::Syntax, cur().position, "the condition is nested too deeply");
            auto n = node(Expr::Kind::Not, cur().position);
            ++m_i;
            auto inner = notExpr();
            if (!inner)
                return inner;
            n->args.push_back(std::move(*inner));
            return ExprResult(std::move(n));
        }
        return predicate();
    }

    static std::optional<CompareOp> compareOp(TokenKind k)
    {
        switch (k) {
        case TokenKind::Equal: return CompareOp::Equal;
        case TokenKind::NotEqual: return CompareOp::NotEqual;
        case TokenKind::Less: return CompareOp::Less;
        case TokenKind::LessEqual: return CompareOp::LessEqual;
        case TokenKind::Greater: return CompareOp::Greater;
        case TokenKind::GreaterEqual: return CompareOp::GreaterEqual;
        default: return std::nullopt;
        }
    }

    // An operand optionally followed by a comparison, IS [NOT] NULL, [NOT] BETWEEN or [NOT] LIKE;
    // a bare operand, such as a Boolean field, is returned as it is. Every node here takes the
    // left operand's position.
    ExprResult predicate()
    {
        auto left = operand();
        if (!left)
            return left;
        const std::size_t pos = (*left)->position;
        if (auto op = compareOp(cur().kind)) {
            ++m_i;
            auto right = operand();
            if (!right)
                return right;
            auto n = node(Expr::Kind::Compare, pos);
            n->op = *op;
            n->args.push_back(std::move(*left));
            n->args.push_back(std::move(*right));
            return ExprResult(std::move(n));
        }
        if (isWord(cur(), "IS")) {
            ++m_i;
            auto n = node(Expr::Kind::IsNull, pos);
            if (isWord(cur(), "NOT")) {
                n->negated = true;
                ++m_i;
            }
            if (!isWord(cur(), "NULL"))
                return expected(n->negated ? "NULL after IS NOT" : "NULL or NOT NULL after IS");
            ++m_i;
            n->args.push_back(std::move(*left));
            return ExprResult(std::move(n));
        }
        bool negated = false;
        // NOT is consumed here only when at(1) shows BETWEEN or LIKE after it; otherwise it stays
        // unconsumed for the callers and ends up reported as an unexpected token.
        if (isWord(cur(), "NOT") && (isWord(at(1), "BETWEEN") || isWord(at(1), "LIKE"))) {
            negated = true;
            ++m_i;
        }
        // The bounds are read with operand(), not andExpr(), so this AND belongs to BETWEEN: "a
        // BETWEEN 1 AND 2 AND b" is a Between inside an And.
        if (isWord(cur(), "BETWEEN")) {
            ++m_i;
            auto low = operand();
            if (!low)
                return low;
            if (!isWord(cur(), "AND"))
                return expected("AND after the first bound of BETWEEN");
            ++m_i;
            auto high = operand();
            if (!high)
                return high;
            auto n = node(Expr::Kind::Between, pos);
            n->negated = negated;
            n->args.push_back(std::move(*left));
            n->args.push_back(std::move(*low));
            n->args.push_back(std::move(*high));
            return ExprResult(std::move(n));
        }
        if (isWord(cur(), "LIKE")) {
            ++m_i;
            auto pattern = operand();
            if (!pattern)
                return pattern;
            auto n = node(Expr::Kind::Like, pos);
            n->negated = negated;
            n->args.push_back(std::move(*left));
            n->args.push_back(std::move(*pattern));
            return ExprResult(std::move(n));
        }
        return left;
    }

    // Reads a single value or field, or a whole parenthesized condition, which climbs one nesting
    // level through orExpr.
    ExprResult operand()
    {
        const Token& t = cur();
        if (t.kind == TokenKind::LeftParen) {
            ++m_i;
            auto inner = orExpr();
            if (!inner)
                return inner;
            if (cur().kind != TokenKind::RightParen)
                return expected("\")\"");
            ++m_i;
            return inner;
        }
        // A sign is allowed only directly before a number and folds into the literal: "-5" is one
        // Literal at the sign's position, while "-x" is an error.
        if (t.kind == TokenKind::Plus || t.kind == TokenKind::Minus) {
            const bool negative = t.kind == TokenKind::Minus;
            const std::size_t pos = t.position;
            ++m_i;
            if (cur().kind != TokenKind::Number)
                return expected("a number after the sign");
            return numberLiteral(pos, negative);
        }
        if (t.kind == TokenKind::Number)
            return numberLiteral(t.position, false);
        if (t.kind == TokenKind::String) {
            auto n = node(Expr::Kind::Literal, t.position);
            n->literal = Value::text(t.text);
            ++m_i;
            return ExprResult(std::move(n));
        }
        if (t.kind == TokenKind::Date) {
            auto days = parseDateLiteral(t.text);
            if (!days)
                return sqlError(ErrorCode::Syntax, t.position, "\"#" + t.text + "#\" is not a valid date");
            auto n = node(Expr::Kind::Literal, t.position);
            n->literal = Value::dateTime(*days);
            ++m_i;
            return ExprResult(std::move(n));
        }
        // Only TRUE and FALSE set literal; NULL keeps the Expr's default-constructed Value.
        if (isWord(t, "NULL") || isWord(t, "TRUE") || isWord(t, "FALSE")) {
            auto n = node(Expr::Kind::Literal, t.position);
            if (!isWord(t, "NULL"))
                n->literal = Value::boolean(isWord(t, "TRUE"));
            ++m_i;
            return ExprResult(std::move(n));
        }
        if (isName(t)) {
            auto n = node(Expr::Kind::Column, t.position);
            n->column = t.text;
            ++m_i;
            // For "t.a", the first name moves into table and the second becomes column.
            if (cur().kind == TokenKind::Dot) {
                ++m_i;
                if (!isName(cur()))
                    return expected("a field name after \".\"");
                n->table = std::move(n->column);
                n->column = cur().text;
                ++m_i;
            }
            return ExprResult(std::move(n));
        }
        return expected("a value or a field name");
    }

    // The error points at the number token, while the node keeps `position`, which is the sign's
    // position when there was a sign.
    ExprResult numberLiteral(std::size_t position, bool negative)
    {
        auto v = numberValue(cur().text, negative);
        if (!v)
            return sqlError(ErrorCode::Syntax, cur().position, "the number " + cur().text + " is out of range");
        auto n = node(Expr::Kind::Literal, position);
        n->literal = std::move(*v);
        ++m_i;
        return ExprResult(std::move(n));
    }

    // tokenize always appends End, which lets cur() and at() rely on a last token.
    std::vector<Token> m_tokens;  // ends with an End token
    std::size_t m_i = 0;
    // Current nesting level, kept by Depth.
    int m_depth = 0;
};

// Reads an unsigned decimal run at `i`; at most 9 digits.
std::optional<int> readInt(std::string_view s, std::size_t& i, std::size_t& digits)
{
    const std::size_t start = i;
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 9)
        v = v * 10 + (s[i++] - '0');
    digits = i - start;
    if (digits == 0)
        return std::nullopt;
    // A tenth digit in a row fails the read instead of splitting the number, so "1234567890" is
    // refused; nine digits cannot overflow int.
    if (i < s.size() && s[i] >= '0' && s[i] <= '9')
        return std::nullopt;
    return v;
}

void skipSpaces(std::string_view s, std::size_t& i)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
}

// The defaults are the day that a time-only literal is placed on.
struct CivilDate {
    std::int64_t year = 1899;
    int month = 12;
    int day = 30;
};

struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The rest of a date whose first number `first` (of `firstDigits` digits)
// is read, with `i` at its separator: year-month-day after four digits,
// else month/day/year as Jet SQL reads dates (a two-digit year below 30 is
// 20xx).
std::optional<CivilDate> readDateRest(std::string_view s, std::size_t& i, int first, std::size_t firstDigits)
{
    // Both separators must be the same character: "1/2/2003" passes, "1/2-2003" does not.
    const char sep = s[i++];
    std::size_t d2 = 0, d3 = 0;
    auto b = readInt(s, i, d2);
    if (!b || i >= s.size() || s[i] != sep)
        return std::nullopt;
    ++i;
    auto c = readInt(s, i, d3);
    if (!c)
        return std::nullopt;
    // Four leading digits mean year-month-day. Otherwise the third part is the year: four digits
    // are taken as written, and one or two digits give 2000 plus the value below 30 and 1900 plus
    // it otherwise, so 29 gives 2029 and 30 gives 1930. Three digits are refused.
    if (firstDigits == 4)
        return CivilDate{first, *b, *c};
    if (d3 == 4)
        return CivilDate{*c, first, *b};
    if (d3 <= 2)
        return CivilDate{*c < 30 ? 2000 + *c : 1900 + *c, first, *b};
    return std::nullopt;
}

// The rest of a time h:mm[:ss] [AM|PM] whose hour is read, with `i` just
// after it.
std::optional<ClockTime> readTimeRest(std::string_view s, std::size_t& i, int hour)
{
    if (i >= s.size() || s[i] != ':')
        return std::nullopt;
    ClockTime t;
    t.hour = hour;
    ++i;
    std::size_t d = 0;
    auto m = readInt(s, i, d);
    if (!m)
        return std::nullopt;
    t.minute = *m;
    if (i < s.size() && s[i] == ':') {
        ++i;
        auto sec = readInt(s, i, d);
        if (!sec)
            return std::nullopt;
        t.second = *sec;
    }
    skipSpaces(s, i);
    // AM and PM are recognised only in the listed spellings and only with an hour of 1 to 12: 12
    // AM becomes 0, 12 PM stays 12, and 3 PM becomes 15.
    if (i + 2 <= s.size()) {
        const std::string_view ampm = s.substr(i, 2);
        const bool am = ampm == "AM" || ampm == "am" || ampm == "Am";
        const bool pm = ampm == "PM" || ampm == "pm" || ampm == "Pm";
        if (am || pm) {
            if (t.hour < 1 || t.hour > 12)
                return std::nullopt;
            t.hour = (t.hour % 12) + (pm ? 12 : 0);
            i += 2;
        }
    }
    // Ranges are checked after the AM/PM conversion, so "24:00" and "10:60" are refused.
    if (t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

// A day of Jet's calendar: 2001-02-30 and the like are refused, since the
// day must come back unchanged.
bool isCalendarDay(const CivilDate& d)
{
    // Field ranges are checked first. Then the day goes to a Jet date and back, and any change, as
    // for 2001-02-30, means the day does not exist.
    if (d.year < 100 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return false;
    auto back = civilFromJetDate(jetDateFromCivil(d.year, d.month, d.day));
    return back && back->year == d.year && back->month == d.month && back->day == d.day;
}

}  // namespace

// Accepts a date, a date followed by a time, or a time alone, with spaces around. A time needs
// "h:mm", so "#5#" is refused. A time alone lands on CivilDate's default day, and a date alone is
// at midnight.
std::optional<double> parseDateLiteral(std::string_view s)
{
    std::size_t i = 0;
    skipSpaces(s, i);
    std::size_t digits = 0;
    auto number = readInt(s, i, digits);
    if (!number)
        return std::nullopt;
    std::optional<CivilDate> date;
    if (i < s.size() && (s[i] == '-' || s[i] == '/')) {
        date = readDateRest(s, i, *number, digits);
        if (!date)
            return std::nullopt;
        skipSpaces(s, i);
        // After a date, number holds the time's hour when more text follows; resetting it lets a
        // date with nothing after it skip readTimeRest.
        number.reset();
        if (i < s.size()) {  // a time after the date
            number = readInt(s, i, digits);
            if (!number)
                return std::nullopt;
        }
    }
    ClockTime time;
    if (number) {
        auto t = readTimeRest(s, i, *number);
        if (!t)
            return std::nullopt;
        time = *t;
    } else if (!date) {
        return std::nullopt;
    }
    skipSpaces(s, i);
    if (i != s.size())
        return std::nullopt;
    if (date && !isCalendarDay(*date))
        return std::nullopt;
    const CivilDate day = date.value_or(CivilDate{});
    return jetDateFromCivil(day.year, day.month, day.day, time.hour, time.minute, time.second);
}

// Lexer errors are returned unchanged, so the parser runs only on a complete token list.
Result<Statement> parseStatement(std::string_view text)
{
    auto tokens = tokenize(text);
    if (!tokens)
        return tokens.error();
    return Parser(std::move(*tokens)).statement();
}

}  // namespace porutomu::data::sql
