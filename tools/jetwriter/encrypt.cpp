#include "tools/jetwriter/encrypt.h"

#include <span>

#include "data/jet/format.h"
#include "data/jet/header.h"
#include "data/jet/page_cipher.h"
#include "data/jet/rc4.h"
#include "tools/jetwriter/le_bytes.h"

namespace porutomu::tools::jetwriter {

using data::ErrorCode;
using data::makeError;
using data::Status;

Status encryptFileImage(std::vector<std::uint8_t>& file, std::uint32_t pageKey)
{
    using namespace data::jet;
    if (pageKey == 0)
        return makeError(ErrorCode::Semantic, "a page key of 0 means no encryption");
    auto header = parseHeader(file);
    if (!header)
        return header.error();
    if (header->pageKey != 0)
        return makeError(ErrorCode::State, "the file is encrypted already");
    // The key lies inside the obfuscated block: undo it, set the key, redo it.
    const std::span<std::uint8_t> block(file.data() + kHeaderMaskStart, header->format->headerMaskLength);
    rc4Apply(kHeaderKey, block);
    put32(file.data() + kHeaderPageKeyOffset, pageKey);
    rc4Apply(kHeaderKey, block);

    PageCipher(pageKey).applyPages(0, file, header->pageSize);
    return {};
}

}  // namespace porutomu::tools::jetwriter
