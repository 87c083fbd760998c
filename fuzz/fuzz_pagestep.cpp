// The page step: any bytes under any content type, from any URL. The first byte picks a
// content type from a table (or takes one from the input), whether links are followed and
// whether the page was cut; then a line with the final URL, then the body.

#include "mailtrawl/engine/pagestep.h"
#include "mailtrawl/engine/searchstate.h"

#include <QByteArray>
#include <QSet>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

constexpr const char *contentTypes[] = {
    "",
    "text/html",
    "text/html; charset=gbk",
    "text/html; charset=\"utf-8\"",
    "text/plain; charset=big5",
    "text/csv",
    "application/xhtml+xml",
    "application/octet-stream",
    "image/png",
    "application/pdf",
    "TEXT/HTML;CHARSET=SHIFT_JIS",
    "text/html; charset=x-unknown-label",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    QByteArrayView rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QByteArray contentType;
    const size_t pick = flags % (std::size(contentTypes) + 1);
    if (pick < std::size(contentTypes)) {
        contentType = contentTypes[pick];
    } else {
        // The content type as a server may send it: the first line.
        const qsizetype end = rest.indexOf('\n');
        contentType = (end < 0 ? rest : rest.first(end)).toByteArray();
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    }
    const qsizetype newline = rest.indexOf('\n');
    const QByteArrayView urlText = newline < 0 ? QByteArrayView() : rest.first(newline);
    const QByteArrayView body = newline < 0 ? rest : rest.sliced(newline + 1);
    const QUrl url(QString::fromUtf8(urlText), QUrl::TolerantMode);

    trawl::SearchState state;
    state.zeroCounts();
    const bool follow = (flags >> 4) & 1;
    const bool truncated = (flags >> 5) & 1;
    const int depth = 1 + (flags >> 6);
    const trawl::PageResult result = trawl::readPage(state, {url, {}, contentType, body, truncated},
                                                     {{url.toString(), depth, {}}, depth, follow});

    if (result.truncated != truncated)
        std::abort();
    // The kind is the same however often it is asked, and nothing is read from media.
    if (trawl::documentKind(contentType, body, url) != result.kind)
        std::abort();
    const trawl::RowList &rows = state.pending();
    if (result.kind == trawl::DocumentKind::Media &&
        (state.addresses().size() > 0 || rows.size() > 0))
        std::abort();
    // Links are queued only when asked for, each once, at the requester's depth.
    if (!follow && rows.size() > 0)
        std::abort();
    QSet<QString> seen;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.depthAt(i) != depth || seen.contains(rows.at(i)))
            std::abort();
        seen.insert(rows.at(i));
    }
    // Every address listed was found on this page, once.
    const trawl::RowList &addresses = state.addresses();
    QSet<QString> listed;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        if (listed.contains(addresses.at(i)) || !addresses.at(i).contains(u'@'))
            std::abort();
        listed.insert(addresses.at(i));
    }
    return 0;
}
