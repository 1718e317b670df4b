// Jet's LIKE patterns, matched per Unicode character:
//   *  any run of characters     ?  any one character     #  one digit 0-9
//   [abc] [a-z] one of a set     [!abc] one not in the set
//   [*] [?] [#] [[]  the character itself     []  nothing (matches no character)
// Letters match without regard to case, as text comparison does (foldCase).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace porutomu::data::sql {

class LikePattern {
public:
    // Errors (Syntax): a "[" without "]", a range written backwards, text
    // that is not UTF-8.
    static Result<LikePattern> compile(std::string_view pattern);

    // `text` is UTF-8; invalid bytes count as one character each.
    bool matches(std::string_view text) const;

private:
    struct Element {
        enum class Kind : std::uint8_t { Literal, AnyRun, AnyOne, Digit, Set };
        Kind kind = Kind::Literal;
        bool negated = false;
        char32_t ch = 0;
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Set
        bool matchesOne(char32_t c) const;
    };
    std::vector<Element> m_elements;
};

// Decodes one character at `i` and moves past it; an invalid byte is taken
// as itself (its value is 0xDC00 plus the byte, as no text character is).
char32_t nextCodePoint(std::string_view s, std::size_t& i);

}  // namespace porutomu::data::sql
