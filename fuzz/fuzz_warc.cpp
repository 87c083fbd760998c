// Web archives, plain or gzipped: the first byte sets the size of the pieces the rest is fed
// in, and the records must come out the same as from the file fed whole.

#include "mailtrawl/engine/warc.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

struct Seen
{
    QString uri;
    QByteArray contentType;
    QByteArray body;
    bool truncated;

    bool operator==(const Seen &) const = default;
};

constexpr qsizetype MaxBody = 4096;

QList<Seen> read(QByteArrayView file, qsizetype piece, bool &finished)
{
    QList<Seen> seen;
    trawl::warc::Reader reader(
        [&seen](const trawl::warc::Record &r) {
            if (r.body.size() > MaxBody)
                std::abort();
            seen.append(
                {r.targetUri, r.contentType.toByteArray(), r.body.toByteArray(), r.truncated});
        },
        MaxBody);
    bool fed = true;
    for (qsizetype at = 0; at < file.size() && fed; at += piece)
        fed = reader.feed(file.sliced(at, std::min(piece, file.size() - at)));
    finished = fed && reader.finish();
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    bool wholeFinished = false;
    bool piecesFinished = false;
    const QList<Seen> whole = read(file, file.size() + 1, wholeFinished);
    const QList<Seen> pieces = read(file, piece, piecesFinished);
    if (whole != pieces || wholeFinished != piecesFinished)
        std::abort();
    return 0;
}
