/*
 * Turns an error category into a short lowercase phrase that a message can show beside the error's
 * reason.
 */
#include "data/error.h"

namespace porutomu::data {

const char* errorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::NotFound: return "not found";
    case ErrorCode::Io: return "read error";
    case ErrorCode::NotJet: return "not a Jet database";
    case ErrorCode::Unsupported: return "unsupported format";
    case ErrorCode::WrongPassword: return "wrong password";
    case ErrorCode::Damaged: return "damaged file";
    case ErrorCode::Encoding: return "text conversion";
    case ErrorCode::Syntax: return "syntax error";
    case ErrorCode::Semantic: return "invalid reference";
    case ErrorCode::State: return "invalid state";
    }
    // Any code without a case above, including a value outside the enumerators, gets this generic
    // name.
    return "error";
}

}  // namespace porutomu::data
