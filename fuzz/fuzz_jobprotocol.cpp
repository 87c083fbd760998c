// The frame reader of the link between mailtrawl and pagepull, fed bytes in pieces of every
// size. The first byte picks the direction and the piece size.

#include "common/jobprotocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace trawl::jobprotocol;

namespace {

// A frame that came out must read back the same once encoded again.
void checkRoundTrip(Direction direction, const Frame &frame)
{
    if (directionOf(frame.kind) != direction || !isWellFormed(frame.kind, frame.job, frame.payload))
        std::abort();
    FrameReader again(direction);
    again.append(encode(frame.kind, frame.job, frame.payload));
    Frame copy;
    if (again.next(copy) != ReadStatus::Ready || copy.kind != frame.kind || copy.job != frame.job ||
        copy.payload != frame.payload || again.buffered() != 0)
        std::abort();
}

// What a PageInfo says keeps to its bounds, and sent again it reads back the same: the
// reader takes only what it would send.
void checkPageInfo(const Frame &frame)
{
    if (frame.kind != Kind::PageInfo)
        return;
    const PageInfo info = readPageInfo(frame);
    if (info.finalUrl.size() > MaxUrlBytes || info.contentType.size() > MaxContentTypeBytes)
        std::abort();
    for (const QByteArray &line : info.keptHeaders) {
        if (!isHeaderLine(line))
            std::abort();
    }
    const QByteArray again = pageInfoPayload(info);
    const PageInfo back = readPageInfo({Kind::PageInfo, frame.job, again});
    if (!isWellFormed(Kind::PageInfo, frame.job, again) || back.finalUrl != info.finalUrl ||
        back.contentType != info.contentType || back.keptHeaders != info.keptHeaders ||
        back.truncated != info.truncated)
        std::abort();
}

// A PageOutcome read back and sent again is always a frame the reader takes (its detail may
// have lost bytes that were no UTF-8).
void checkOutcome(const Frame &frame)
{
    if (frame.kind != Kind::PageOutcome)
        return;
    const trawl::FetchOutcome outcome = readOutcome(frame);
    if (!isWellFormed(Kind::PageOutcome, frame.job, outcomePayload(outcome)))
        std::abort();
}

// A FetchUrl's bounds read back within range however they came, only header lines reach the
// request, and its request sent again is a frame the reader takes.
void checkFetchRequest(const Frame &frame)
{
    if (frame.kind != Kind::FetchUrl)
        return;
    const FetchRequest request = readFetchRequest(frame);
    if (request.timeoutSeconds < 0 || request.timeoutSeconds > MaxRequestTimeoutSeconds ||
        request.maxBytes <= 0 || request.maxBytes > MaxPageBytes || request.maxRedirects < 0 ||
        request.maxRedirects > trawl::requestrules::MaxRedirects ||
        !isWellFormed(Kind::FetchUrl, frame.job, fetchPayload(request)))
        std::abort();
    for (const QByteArray &line : request.headers) {
        if (!isHeaderLine(line) || line.contains('\r') || line.contains('\n'))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const Direction direction = (data[0] & 1) ? Direction::ToServer : Direction::ToClient;
    const size_t piece = 1 + (data[0] >> 1);
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t left = size - 1;

    FrameReader reader(direction);
    Frame frame;
    while (left > 0) {
        const size_t take = std::min(piece, left);
        reader.append(QByteArrayView(bytes, qsizetype(take)));
        bytes += take;
        left -= take;
        for (;;) {
            const ReadStatus status = reader.next(frame);
            if (status == ReadStatus::NeedMore)
                break;
            if (status == ReadStatus::Corrupt) {
                // Once corrupt it holds nothing and takes nothing.
                if (reader.buffered() != 0)
                    std::abort();
                return 0;
            }
            if (status == ReadStatus::Ready) {
                checkRoundTrip(direction, frame);
                checkPageInfo(frame);
                checkOutcome(frame);
                checkFetchRequest(frame);
            }
        }
        // Never more than one frame's worth waits in the buffer.
        if (reader.buffered() > LengthBytes + MaxBodyBytes)
            std::abort();
    }
    return 0;
}
