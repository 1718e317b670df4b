/*
 * Turns SQL text into a vector of tokens in one left-to-right pass over the bytes. run() skips
 * blanks, then lexOne looks at the first byte of each token and hands off to a routine for words,
 * numbers, quoted text, bracketed names or dates, each of which moves the shared cursor forward.
 * Two counters move together: m_i is the byte offset used for slicing, and m_pos is the 1-based
 * character position used in messages, so a multi-byte UTF-8 character advances m_pos by one. A
 * successful list ends with an End token, and the first error stops the pass.
 */
#include "data/sql/lexer.h"

#include <cstdint>

#include "data/utf8.h"

namespace porutomu::data::sql {
namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Only ASCII whitespace separates tokens; a non-ASCII space goes to lexWord, which refuses U+3000
// and keeps any other as part of a name.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Length of the UTF-8 sequence at `i`, or 0 when it is not valid UTF-8.
std::size_t utf8Length(std::string_view s, std::size_t i) { return decodeUtf8(s, i).length; }

// Holds a string_view of the text, so the text must outlive the lexer; each token copies its text
// into an owned std::string.
class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    Result<std::vector<Token>> run()
    {
        std::vector<Token> tokens;
        // Each round records where the token starts before lexing it. The End token gets the
        // offset and position reached after the trailing blanks, so "SELECT " ends with offset 7
        // and position 8.
        while (true) {
            skipBlanks();
            Token t;
            t.offset = m_i;
            t.position = m_pos;
            if (m_i >= m_text.size()) {
                tokens.push_back(t);
                return tokens;
            }
            if (auto status = lexOne(t); !status)
                return status.error();
            tokens.push_back(std::move(t));
        }
    }

private:
    Status lexOne(Token& t)
    {
        const char c = m_text[m_i];
        // Emits an n-byte ASCII token (n is 2 for "<>", "<=" and ">="); m_pos may grow by n
        // because each of these bytes is one character.
        auto single = [&](TokenKind k, std::size_t n = 1) {
            t.kind = k;
            t.text = std::string(m_text.substr(m_i, n));
            advanceAscii(n);
            return Status();
        };
        switch (c) {
        case ',': return single(TokenKind::Comma);
        // A dot followed by a digit opens a number such as ".5"; otherwise it is the qualifier dot
        // in "t.a".
        case '.':
            if (m_i + 1 < m_text.size() && isDigit(m_text[m_i + 1]))
                return lexNumber(t);
            return single(TokenKind::Dot);
        case '*': return single(TokenKind::Star);
        case '(': return single(TokenKind::LeftParen);
        case ')': return single(TokenKind::RightParen);
        case '=': return single(TokenKind::Equal);
        case '+': return single(TokenKind::Plus);
        case '-': return single(TokenKind::Minus);
        case ';': return single(TokenKind::Semicolon);
        case '<':
            if (peek(1) == '>')
                return single(TokenKind::NotEqual, 2);
            if (peek(1) == '=')
                return single(TokenKind::LessEqual, 2);
            return single(TokenKind::Less);
        case '>':
            if (peek(1) == '=')
                return single(TokenKind::GreaterEqual, 2);
            return single(TokenKind::Greater);
        // Both quote kinds open text, and lexString ends it only at the same kind it started with.
        case '\'':
        case '"': return lexString(t, c);
        case '[': return lexBracket(t);
        case '#': return lexDate(t);
        default: break;
        }
        // Digits start a number; letters, "_" and any byte of 0x80 or above start a bare word, so
        // a name may begin with a non-ASCII character.
        if (isDigit(c))
            return lexNumber(t);
        if (isAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80)
            return lexWord(t);
        return sqlError(ErrorCode::Syntax, m_pos, "unexpected character \"" + std::string(1, c) + "\"");
    }

    // Returns '\0' past the end, which equals none of the characters compared with it, so callers
    // need no bounds check of their own.
    char peek(std::size_t ahead) const { return m_i + ahead < m_text.size() ? m_text[m_i + ahead] : '\0'; }

    // Only for ASCII bytes, where one byte is one character; any other byte must go through
    // advanceChar so m_pos stays a character count.
    void advanceAscii(std::size_t n)
    {
        m_i += n;
        m_pos += n;
    }

    // Moves over one character of any length; false on invalid UTF-8.
    bool advanceChar()
    {
        // Example: "é" is two bytes, so m_i grows by 2 and m_pos by 1.
        const std::size_t len = utf8Length(m_text, m_i);
        if (len == 0)
            return false;
        m_i += len;
        ++m_pos;
        return true;
    }

    void skipBlanks()
    {
        while (m_i < m_text.size() && isBlank(m_text[m_i]))
            advanceAscii(1);
    }

    Error invalidUtf8() const { return sqlError(ErrorCode::Syntax, m_pos, "the text is not valid UTF-8"); }

    // Consumes ASCII letters, digits, "_" and any valid non-ASCII character, and stops at the
    // first other ASCII byte, which starts the next token. Keywords come out as Identifier too.
    Status lexWord(Token& t)
    {
        const std::size_t start = m_i;
        while (m_i < m_text.size()) {
            const char c = m_text[m_i];
            if (static_cast<unsigned char>(c) >= 0x80) {
                // U+3000, the ideographic space, is no part of a name.
                if (m_text.substr(m_i, 3) == "\xE3\x80\x80")
                    return sqlError(ErrorCode::Syntax, m_pos, "a full-width space is not allowed here");
                if (!advanceChar())
                    return invalidUtf8();
            } else if (isAsciiLetter(c) || isDigit(c) || c == '_') {
                advanceAscii(1);
            } else {
                break;
            }
        }
        t.kind = TokenKind::Identifier;
        t.text = std::string(m_text.substr(start, m_i - start));
        return {};
    }

    // Reads digits, an optional fraction and an optional signed exponent, so "12", "1.", ".5" and
    // "1.5e-3" all pass. The text is kept as written; the parser works out its value.
    Status lexNumber(Token& t)
    {
        const std::size_t start = m_i;
        while (m_i < m_text.size() && isDigit(m_text[m_i]))
            advanceAscii(1);
        if (m_i < m_text.size() && m_text[m_i] == '.') {
            advanceAscii(1);
            while (m_i < m_text.size() && isDigit(m_text[m_i]))
                advanceAscii(1);
        }
        if (m_i < m_text.size() && (m_text[m_i] == 'e' || m_text[m_i] == 'E')) {
            advanceAscii(1);
            if (m_i < m_text.size() && (m_text[m_i] == '+' || m_text[m_i] == '-'))
                advanceAscii(1);
            // An "e" must be followed by digits: "1e" and "1e+" are refused, at the position of
            // the number's first character.
            if (m_i >= m_text.size() || !isDigit(m_text[m_i]))
                return sqlError(ErrorCode::Syntax, t.position,
                                "malformed number \"" + std::string(m_text.substr(start, m_i - start)) +
                                    "\": the exponent has no digits");
            while (m_i < m_text.size() && isDigit(m_text[m_i]))
                advanceAscii(1);
        }
        // "12abc" or "1.2.3" is a typing slip, not a number followed by a name.
        if (m_i < m_text.size()) {
            const char c = m_text[m_i];
            if (isAsciiLetter(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80)
                return sqlError(ErrorCode::Syntax, t.position, "malformed number");
        }
        t.kind = TokenKind::Number;
        t.text = std::string(m_text.substr(start, m_i - start));
        return {};
    }

    // Called with m_i on the opening quote. The token text collects the value without its quotes,
    // and a doubled quote stands for one, so 'it''s' gives it's; the other quote kind needs no
    // doubling.
    Status lexString(Token& t, char quote)
    {
        advanceAscii(1);
        while (m_i < m_text.size()) {
            const char c = m_text[m_i];
            if (c == quote) {
                if (peek(1) == quote) {
                    t.text.push_back(quote);
                    advanceAscii(2);
                    continue;
                }
                advanceAscii(1);
                t.kind = TokenKind::String;
                return {};
            }
            // Each character is copied whole, after advanceChar has checked its UTF-8.
            const std::size_t at = m_i;
            if (!advanceChar())
                return invalidUtf8();
            t.text += m_text.substr(at, m_i - at);
        }
        // The end of the text was reached while still inside the quotes.
        return sqlError(ErrorCode::Syntax, t.position, "the text literal has no closing quote");
    }

    // Everything up to "]" is the name, spaces and keywords included. There is no escape, so a "["
    // inside or an empty "[]" is an error. The closing "]" is consumed only after the text is
    // taken.
    Status lexBracket(Token& t)
    {
        advanceAscii(1);
        const std::size_t start = m_i;
        while (m_i < m_text.size() && m_text[m_i] != ']') {
            if (m_text[m_i] == '[')
                return sqlError(ErrorCode::Syntax, m_pos, "\"[\" inside a bracketed name");
            if (!advanceChar())
                return invalidUtf8();
        }
        if (m_i >= m_text.size())
            return sqlError(ErrorCode::Syntax, t.position, "the bracketed name has no closing \"]\"");
        if (m_i == start)
            return sqlError(ErrorCode::Syntax, t.position, "an empty name \"[]\"");
        t.kind = TokenKind::BracketIdentifier;
        t.text = std::string(m_text.substr(start, m_i - start));
        advanceAscii(1);
        return {};
    }

    // Only finds the closing "#"; the text between is checked later by the parser's
    // parseDateLiteral.
    Status lexDate(Token& t)
    {
        advanceAscii(1);
        const std::size_t start = m_i;
        while (m_i < m_text.size() && m_text[m_i] != '#') {
            if (!advanceChar())
                return invalidUtf8();
        }
        if (m_i >= m_text.size())
            return sqlError(ErrorCode::Syntax, t.position, "the date literal has no closing \"#\"");
        t.kind = TokenKind::Date;
        t.text = std::string(m_text.substr(start, m_i - start));
        advanceAscii(1);
        return {};
    }

    std::string_view m_text;
    // Byte offset of the next unread byte.
    std::size_t m_i = 0;
    // 1-based character count, the same measure as Token::position.
    std::size_t m_pos = 1;
};

}  // namespace

Error sqlError(ErrorCode code, std::size_t position, const std::string& what)
{
    return makeError(code, "character " + std::to_string(position) + ": " + what);
}

// A fresh Lexer for each call, so tokenize keeps no state between statements.
Result<std::vector<Token>> tokenize(std::string_view text) { return Lexer(text).run(); }

const char* tokenKindName(TokenKind kind)
{
    switch (kind) {
    case TokenKind::Identifier: return "name";
    case TokenKind::BracketIdentifier: return "bracketed name";
    case TokenKind::Number: return "number";
    case TokenKind::String: return "text";
    case TokenKind::Date: return "date";
    case TokenKind::Comma: return "\",\"";
    case TokenKind::Dot: return "\".\"";
    case TokenKind::Star: return "\"*\"";
    case TokenKind::LeftParen: return "\"(\"";
    case TokenKind::RightParen: return "\")\"";
    case TokenKind::Equal: return "\"=\"";
    case TokenKind::NotEqual: return "\"<>\"";
    case TokenKind::Less: return "\"<\"";
    case TokenKind::LessEqual: return "\"<=\"";
    case TokenKind::Greater: return "\">\"";
    case TokenKind::GreaterEqual: return "\">=\"";
    case TokenKind::Plus: return "\"+\"";
    case TokenKind::Minus: return "\"-\"";
    case TokenKind::Semicolon: return "\";\"";
    case TokenKind::End: return "the end of the statement";
    }
    // Reached only for a value outside the listed kinds.
    return "?";
}

}  // namespace porutomu::data::sql
