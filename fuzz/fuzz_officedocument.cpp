// Office files: any ZIP container through libzip and the XML parts through the reader, with a
// small member bound so that a bomb in the input shows as the limit it is.

#include "mailtrawl/engine/documents.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const trawl::DocumentLimits limits{.memberBytes = 1024 * 1024, .members = 20};
    const trawl::DocumentText document = trawl::readOfficeDocument(bytes, limits);
    if (!document.readable &&
        (!document.text.isEmpty() || !document.links.isEmpty() || document.limitsHit != 0))
        std::abort();
    if (document.limitsHit & ~unsigned(trawl::MemberSizeLimit | trawl::MemberCountLimit))
        std::abort();
    // Each part read adds at most its bytes, a separator and its mail links to the text.
    if (document.text.size() > qsizetype(limits.members) * (limits.memberBytes + 2) * 2)
        std::abort();
    return 0;
}
