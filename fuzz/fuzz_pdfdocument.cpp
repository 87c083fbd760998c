// PDF files through poppler with the limits documents are read within (a tighter page and
// time bound, so that one input stays quick).

#include "mailtrawl/engine/documents.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const trawl::DocumentText document =
        trawl::readPdfDocument(bytes, {.pdfPages = 50, .pdfMilliseconds = 2000});
    // A file that does not open gives nothing, and no limit is reached without a page read.
    if (!document.readable &&
        (!document.text.isEmpty() || !document.links.isEmpty() || document.limitsHit != 0))
        std::abort();
    if (document.limitsHit & ~unsigned(trawl::PdfPageLimit | trawl::PdfTimeLimit))
        std::abort();
    for (const QString &link : document.links) {
        if (link.isEmpty())
            std::abort();
    }
    return 0;
}
