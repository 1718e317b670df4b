#include "data/sql/like.h"

#include "data/sql/compare.h"
#include "data/utf8.h"

namespace porutomu::data::sql {

// The next character, advancing `i`. An invalid byte stands for itself as
// a lone surrogate, so it matches only the same invalid byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    const Utf8Char c = decodeUtf8(s, i);
    if (c.length == 0)
        return static_cast<char32_t>(0xDC00u + static_cast<unsigned char>(s[i++]));
    i += c.length;
    return c.codePoint;
}

bool LikePattern::Element::matchesOne(char32_t c) const
{
    switch (kind) {
    case Kind::Literal: return foldCase(c) == ch;  // `ch` is stored folded
    case Kind::AnyOne: return true;
    case Kind::Digit: return c >= U'0' && c <= U'9';
    case Kind::Set: {
        // A letter is in the set when either of its cases is: [a-c] takes
        // "B" and [A-C] takes "b", as Jet's sort orders ignore case.
        const char32_t small = foldCase(c), capital = capitalOf(c);
        bool in = false;
        for (const auto& [lo, hi] : ranges)
            if ((c >= lo && c <= hi) || (small >= lo && small <= hi) || (capital >= lo && capital <= hi))
                in = true;
        return in != negated;
    }
    case Kind::AnyRun: return false;
    }
    return false;
}

Result<LikePattern> LikePattern::compile(std::string_view p)
{
    LikePattern result;
    std::size_t i = 0;
    while (i < p.size()) {
        Element e;
        const char32_t c = nextCodePoint(p, i);
        if (c == U'*') {
            if (!result.m_elements.empty() && result.m_elements.back().kind == Element::Kind::AnyRun)
                continue;  // "**" is "*"
            e.kind = Element::Kind::AnyRun;
        } else if (c == U'?') {
            e.kind = Element::Kind::AnyOne;
        } else if (c == U'#') {
            e.kind = Element::Kind::Digit;
        } else if (c == U'[') {
            e.kind = Element::Kind::Set;
            bool closed = false;
            bool first = true;  // "!" only negates in the first place
            while (i < p.size()) {
                char32_t m = nextCodePoint(p, i);
                if (m == U']') {  // "[]" stands for nothing, as in Jet
                    closed = true;
                    break;
                }
                if (m == U'!' && first && i < p.size() && p[i] != ']') {
                    e.negated = true;
                    first = false;
                    continue;
                }
                first = false;
                char32_t hi = m;
                if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
                    ++i;
                    hi = nextCodePoint(p, i);
                    if (hi < m)
                        return makeError(ErrorCode::Syntax, "LIKE pattern: a range in [ ] is written backwards");
                }
                e.ranges.emplace_back(m, hi);
            }
            if (!closed)
                return makeError(ErrorCode::Syntax, "LIKE pattern: \"[\" without \"]\"");
            if (e.ranges.empty() && !e.negated)  // "[]" matches the empty string in Jet: nothing to add
                continue;
        } else {
            e.kind = Element::Kind::Literal;
            e.ch = foldCase(c);
        }
        result.m_elements.push_back(std::move(e));
    }
    return result;
}

bool LikePattern::matches(std::string_view text) const
{
    // Greedy matching with one back-tracking point, the last "*": linear in
    // the text for each element, never exponential.
    std::size_t pe = 0, ti = 0;
    std::size_t starElement = SIZE_MAX, starText = 0;
    const std::size_t n = m_elements.size();
    while (ti < text.size()) {
        if (pe < n && m_elements[pe].kind == Element::Kind::AnyRun) {
            starElement = pe++;
            starText = ti;
            continue;
        }
        std::size_t next = ti;
        const char32_t c = nextCodePoint(text, next);
        if (pe < n && m_elements[pe].matchesOne(c)) {
            ++pe;
            ti = next;
            continue;
        }
        if (starElement == SIZE_MAX)
            return false;
        // Let the last "*" take one more character and try again after it.
        pe = starElement + 1;
        nextCodePoint(text, starText);
        ti = starText;
    }
    while (pe < n && m_elements[pe].kind == Element::Kind::AnyRun)
        ++pe;
    return pe == n;
}

}  // namespace porutomu::data::sql
