// Splits SQL text into tokens. Keywords are not told apart here: a bare word
// is an Identifier and the parser compares it with keywords ignoring ASCII case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace porutomu::data::sql {

enum class TokenKind {
    Identifier,         // bare word: letters, digits, "_", any non-ASCII character
    BracketIdentifier,  // [any name]
    Number,             // text holds the digits as written
    String,             // 'text' or "text", text holds the value
    Date,               // #...#, text holds what is between the #
    Comma,
    Dot,
    Star,
    LeftParen,
    RightParen,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Plus,
    Minus,
    Semicolon,
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    std::size_t offset = 0;    // byte offset in the statement
    std::size_t position = 1;  // 1-based character position, for messages
};

// Errors (Syntax): an unknown character, invalid UTF-8, an unterminated
// string, bracket or date, a malformed number. The reason starts with
// "character N:".
Result<std::vector<Token>> tokenize(std::string_view text);

// "character N: what" as every SQL error reason is written.
Error sqlError(ErrorCode code, std::size_t position, const std::string& what);

const char* tokenKindName(TokenKind kind);

}  // namespace porutomu::data::sql
