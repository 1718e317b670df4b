/*
 * Parses the text of a SHAPE command into a ShapeDefinition with a small cursor reader over the
 * text. read() walks the fixed grammar in order: SHAPE, the braced parent command, an optional AS
 * alias, then APPEND and "(", the braced child command, an optional alias, one or more RELATE
 * pairs, ")" and an optional final AS. Each helper skips blanks first. word() and symbol() move
 * the cursor only when they match, so optional parts can be tried and passed over. Errors carry a
 * 1-based character position. isShapeText is a prefix test that does not parse.
 */
#include "data/sql/shape.h"

#include "data/sql/lexer.h"

namespace porutomu::data::sql {
namespace {

// Only A-Z are folded; bytes of 0x80 and above stay as they are, so keyword tests never match on
// non-ASCII text.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class ShapeReader {
public:
    explicit ShapeReader(std::string_view text) : m_text(text) {}

    Result<ShapeDefinition> read()
    {
        ShapeDefinition def;
        if (!word("SHAPE"))
            return fail("expected SHAPE");
        auto parent = braces();
        if (!parent)
            return parent.error();
        def.parentCommand = std::move(*parent);
        // The parent alias is optional; when AS is absent, parentAlias stays empty.
        if (word("AS")) {
            auto alias = name();
            if (!alias)
                return alias.error();
            def.parentAlias = std::move(*alias);
        }
        if (!word("APPEND"))
            return fail("expected APPEND");
        if (!symbol('('))
            return fail("expected \"(\" after APPEND");
        auto child = braces();
        if (!child)
            return child.error();
        def.childCommand = std::move(*child);
        if (word("AS")) {
            auto alias = name();
            if (!alias)
                return alias.error();
            def.childAlias = std::move(*alias);
        }
        if (!word("RELATE"))
            return fail("expected RELATE");
        // At least one pair is required; the loop goes on while a comma follows, so "RELATE a TO
        // b, c TO d" gives two relations in that order.
        do {
            auto p = name();
            if (!p)
                return p.error();
            if (!word("TO"))
                return fail("expected TO");
            auto c = name();
            if (!c)
                return c.error();
            def.relations.push_back({std::move(*p), std::move(*c)});
        } while (symbol(','));
        if (!symbol(')'))
            return fail("expected \")\" after the relation");
        // The child name defaults to the child alias, and a trailing AS after ")" replaces it;
        // with neither, it stays empty and is refused below.
        def.childName = def.childAlias;
        if (word("AS")) {
            auto alias = name();
            if (!alias)
                return alias.error();
            def.childName = std::move(*alias);
        }
        skipBlanks();
        // Only blanks may follow the command; any other trailing text is a syntax error.
        if (m_i != m_text.size())
            return fail("unexpected text after the SHAPE command");
        if (def.childName.empty())
            return fail("the child has no name");
        return def;
    }

private:
    void skipBlanks()
    {
        while (m_i < m_text.size() && isBlank(m_text[m_i]))
            ++m_i;
    }

    // Counts the bytes before the cursor that are not UTF-8 continuation bytes (10xxxxxx), plus
    // one, giving a 1-based character position. For "é x" with the cursor on "x" (byte 3), only
    // the first two bytes count, giving 3.
    std::size_t position() const
    {
        std::size_t n = 1;
        for (std::size_t k = 0; k < m_i; ++k)
            if ((static_cast<unsigned char>(m_text[k]) & 0xC0) != 0x80)
                ++n;
        return n;
    }

    Error fail(const std::string& what) const { return sqlError(ErrorCode::Syntax, position(), what); }

    // Case-insensitive keyword match that must end at a word boundary, so "ASx" does not match AS.
    // On failure only the leading blanks have been consumed.
    bool word(std::string_view w)
    {
        skipBlanks();
        if (m_i + w.size() > m_text.size())
            return false;
        for (std::size_t k = 0; k < w.size(); ++k)
            if (lowerAscii(m_text[m_i + k]) != lowerAscii(w[k]))
                return false;
        const std::size_t end = m_i + w.size();
        if (end < m_text.size()) {
            const char c = m_text[end];
            // Bytes of 0x80 and above count as word characters, so a non-ASCII letter joined to
            // the keyword also blocks the match.
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        m_i = end;
        return true;
    }

    bool symbol(char c)
    {
        skipBlanks();
        if (m_i < m_text.size() && m_text[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }

    // {command text}: up to the matching "}", quotes and brackets respected.
    Result<std::string> braces()
    {
        skipBlanks();
        if (m_i >= m_text.size() || m_text[m_i] != '{')
            return fail("expected \"{\"");
        const std::size_t open = m_i++;
        const std::size_t start = m_i;
        // Holds the closing character expected while inside a quote or bracket; until it appears,
        // braces are ignored. For "{SELECT '}' FROM [a}b]}" the inner text is "SELECT '}' FROM
        // [a}b]". Braces do not nest: the first "}" outside quotes ends the text.
        char quote = 0;
        while (m_i < m_text.size()) {
            const char c = m_text[m_i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '[') {
                quote = ']';
            } else if (c == '}') {
                std::string inner(m_text.substr(start, m_i - start));
                ++m_i;
                return inner;
            }
            ++m_i;
        }
        // The cursor goes back to the "{" so the error position points at the opening brace, not
        // at the end of the text.
        m_i = open;
        return fail("\"{\" without \"}\"");
    }

    // A name: 'quoted', [bracketed] or a bare word.
    Result<std::string> name()
    {
        skipBlanks();
        if (m_i >= m_text.size())
            return fail("expected a name");
        const char c = m_text[m_i];
        // A quoted or bracketed name runs to the first closing character; there is no escape, and
        // an empty name is refused.
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t start = ++m_i;
            while (m_i < m_text.size() && m_text[m_i] != close)
                ++m_i;
            if (m_i >= m_text.size())
                return fail("a name without its closing quote");
            std::string n(m_text.substr(start, m_i - start));
            ++m_i;
            if (n.empty())
                return fail("an empty name");
            return n;
        }
        const std::size_t start = m_i;
        while (m_i < m_text.size()) {
            const char d = m_text[m_i];
            // A bare name ends at a blank, comma, parenthesis, brace or quote, so "a,b" yields "a"
            // and leaves the comma for the RELATE loop.
            if (isBlank(d) || d == ',' || d == '(' || d == ')' || d == '{' || d == '}' || d == '\'' || d == '"')
                break;
            ++m_i;
        }
        if (m_i == start)
            return fail("expected a name");
        return std::string(m_text.substr(start, m_i - start));
    }

    std::string_view m_text;
    std::size_t m_i = 0;
};

}  // namespace

// Case-insensitive test for "shape" after leading blanks, followed by the end of the text, a blank
// or "{". "  Shape{x}" passes; "shaped" does not.
bool isShapeText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    constexpr std::string_view kShape = "shape";
    if (i + kShape.size() > text.size())
        return false;
    for (std::size_t k = 0; k < kShape.size(); ++k)
        if (lowerAscii(text[i + k]) != kShape[k])
            return false;
    const std::size_t end = i + kShape.size();
    return end == text.size() || isBlank(text[end]) || text[end] == '{';
}

// Each call uses a fresh reader whose cursor starts at 0.
Result<ShapeDefinition> parseShape(std::string_view text) { return ShapeReader(text).read(); }

}  // namespace porutomu::data::sql
