#pragma once

// The link between mailtrawl and its fetch server pagepull: message kinds and framing. Both
// programs include this header and nothing else of each other.
//
// A frame on the pipe:
//   4 bytes  length N of what follows, big-endian, HeadBytes <= N <= MaxBodyBytes
//   1 byte   kind
//   4 bytes  job id, big-endian (0: no job; Ping and Pong carry a token here)
//   N - 5    payload
// A length-prefixed field inside a payload: 4 bytes, its length L big-endian, then L bytes.
// Each side reads the other's frames as untrusted: a length out of bounds leaves the stream
// unreadable (Corrupt); a well-framed message of an unknown kind, the wrong direction or a
// malformed payload is skipped (Rejected).

#include "common/fetchoutcome.h"
#include "common/fetchrequest.h"
#include "common/requestrules.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QtEndian>

namespace trawl::jobprotocol {

enum class Kind : quint8 {
    // mailtrawl -> pagepull
    FetchUrl = 1,        // payload: a request (see fetchPayload); fetched at the job's next turn
    HandlerReturned = 3, // the handler of the job's Page has returned; the job may go on
    ReleaseJob = 4,      // the job is gone; it raises nothing more
    Ping = 7,            // job field: a token that Pong echoes once all earlier frames are done
    // pagepull -> mailtrawl
    Running = 65,     // payload: 1 byte, 1 before the network work of a fetch, 0 after it
    Page = 66,        // payload: the page bytes
    Pong = 69,        // job field: the token of the Ping
    PageInfo = 70,    // payload: see pageInfoPayload; sent right before each Page and describes it
    PageOutcome = 71, // payload: 1 byte FetchFailure, 2 bytes HTTP status (big-endian), then
                      // the detail in UTF-8; sent between PageInfo and Page
};
// Kinds 2, 5, 6, 67 and 68 belonged to retired messages; a reader skips them as unknown.

// What a FetchUrl asks for: the one request type of both programs.
using FetchRequest = fetch::Request;

// Which way a frame travels; each reader accepts only the kinds sent its way.
enum class Direction { ToServer, ToClient };

inline constexpr qsizetype LengthBytes = 4;
inline constexpr qsizetype HeadBytes = 1 + 4; // kind and job id
// A page is cut here by the server, so the largest frame is a page with its head.
inline constexpr qsizetype MaxPageBytes = fetch::MaxPageLimitMiB * fetch::MiB;
// The body limit of a request that names none.
inline constexpr qsizetype DefaultPageBytes = fetch::DefaultPageLimitMiB * fetch::MiB;
inline constexpr qsizetype MaxBodyBytes = HeadBytes + MaxPageBytes;
// No web server takes a URL this long; the limit keeps a bad peer from sending huge ones.
inline constexpr qsizetype MaxUrlBytes = 64 * 1024;
// A header field is short; servers cut whole header blocks at 8 to 16 KiB.
inline constexpr qsizetype MaxContentTypeBytes = 4 * 1024;
// Header lines of a request, or kept fields of an answer, "\n"-joined.
inline constexpr qsizetype MaxHeaderBlockBytes = 16 * 1024;
inline constexpr qsizetype FieldLengthBytes = 4;
inline constexpr qsizetype OutcomeHeadBytes = 1 + 2; // failure class and HTTP status
// Request timeout, body limit, redirects and flags.
inline constexpr qsizetype FetchHeadBytes = 2 + 4 + 1 + 1;
inline constexpr quint8 SecretHeadersFlag = 1;
inline constexpr quint8 TruncatedFlag = 1;
// pagepull's own bound on a fetch; a longer timeout asked for is cut to it.
inline constexpr int MaxRequestTimeoutSeconds = 5 * 60;

struct Frame
{
    Kind kind = Kind::Ping;
    quint32 job = 0;
    QByteArray payload;
};

inline constexpr bool isKnownKind(quint8 raw)
{
    switch (Kind(raw)) {
    case Kind::FetchUrl:
    case Kind::HandlerReturned:
    case Kind::ReleaseJob:
    case Kind::Ping:
    case Kind::Running:
    case Kind::Page:
    case Kind::Pong:
    case Kind::PageInfo:
    case Kind::PageOutcome:
        return true;
    }
    return false;
}

inline constexpr Direction directionOf(Kind kind)
{
    return quint8(kind) < quint8(Kind::Running) ? Direction::ToServer : Direction::ToClient;
}

// What a PageInfo says about the Page that follows it.
struct PageInfo
{
    QByteArray finalUrl; // QUrl::toEncoded form; empty when there is none
    QByteArray contentType;
    QByteArrayList keptHeaders; // "Name: value", the fields the request asked to keep
    bool truncated = false;     // the page was cut at the request's body limit
};

// Takes a length-prefixed field off the front of payload; false when it does not fit or is
// over its bound.
inline bool takeField(QByteArrayView &payload, qsizetype bound, QByteArrayView &field)
{
    if (payload.size() < FieldLengthBytes)
        return false;
    const quint32 length = qFromBigEndian<quint32>(payload.data());
    payload = payload.sliced(FieldLengthBytes);
    if (length > quint32(bound) || qsizetype(length) > payload.size())
        return false;
    field = payload.first(qsizetype(length));
    payload = payload.sliced(qsizetype(length));
    return true;
}

// A field over its bound is sent empty: unknown, rather than cut into something else.
inline void appendField(QByteArray &payload, QByteArrayView field, qsizetype bound)
{
    const qsizetype length = field.size() <= bound ? field.size() : 0;
    char prefix[FieldLengthBytes];
    qToBigEndian<quint32>(quint32(length), prefix);
    payload.append(prefix, FieldLengthBytes);
    payload.append(field.data(), length);
}

// A header line as the other program may hand it on: "Name: value", a token for a name,
// visible ASCII, blanks and tabs for a value. Nothing else reaches a request.
inline bool isHeaderLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const uchar c = uchar(line[i]);
        if (i < colon) {
            const bool token = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                               (c >= 'a' && c <= 'z') ||
                               QByteArrayView("!#$%&'*+-.^_`|~").indexOf(char(c)) >= 0;
            if (!token)
                return false;
        } else if (!(c == '\t' || (c >= 0x20 && c < 0x7f))) {
            return false;
        }
    }
    return true;
}

inline QByteArray joinLines(const QByteArrayList &lines, bool (*keep)(QByteArrayView))
{
    QByteArray block;
    for (const QByteArray &line : lines) {
        if (!keep(line))
            continue;
        if (!block.isEmpty())
            block.append('\n');
        block.append(line);
    }
    return block;
}

inline QByteArrayList splitLines(QByteArrayView block, bool (*keep)(QByteArrayView))
{
    QByteArrayList lines;
    while (!block.isEmpty()) {
        const qsizetype end = block.indexOf('\n');
        const QByteArrayView line = end < 0 ? block : block.first(end);
        if (keep(line))
            lines.append(line.toByteArray());
        block = end < 0 ? QByteArrayView() : block.sliced(end + 1);
    }
    return lines;
}

// A header name: a token.
inline bool isHeaderName(QByteArrayView name)
{
    return !name.isEmpty() && !name.contains(':') && isHeaderLine(name.toByteArray() + ": x");
}

// Splits a PageInfo payload into its parts; false unless they fill it exactly and each keeps
// to its bound.
inline bool splitPageInfo(QByteArrayView payload, quint8 &flags, QByteArrayView &finalUrl,
                          QByteArrayView &contentType, QByteArrayView &keptHeaders)
{
    if (payload.isEmpty())
        return false;
    flags = quint8(payload[0]);
    payload = payload.sliced(1);
    return takeField(payload, MaxUrlBytes, finalUrl) &&
           takeField(payload, MaxContentTypeBytes, contentType) &&
           takeField(payload, MaxHeaderBlockBytes, keptHeaders) && payload.isEmpty();
}

// Splits a FetchUrl payload: its head, its two header blocks and the URL.
inline bool splitFetch(QByteArrayView payload, QByteArrayView &head, QByteArrayView &headers,
                       QByteArrayView &kept, QByteArrayView &url)
{
    if (payload.size() < FetchHeadBytes)
        return false;
    head = payload.first(FetchHeadBytes);
    payload = payload.sliced(FetchHeadBytes);
    if (!takeField(payload, MaxHeaderBlockBytes, headers) ||
        !takeField(payload, MaxHeaderBlockBytes, kept) || payload.size() > MaxUrlBytes)
        return false;
    url = payload;
    return true;
}

// Whether a frame's job id and payload fit its kind.
inline bool isWellFormed(Kind kind, quint32 job, QByteArrayView payload)
{
    switch (kind) {
    case Kind::FetchUrl: {
        QByteArrayView head, headers, kept, url;
        return job != 0 && splitFetch(payload, head, headers, kept, url);
    }
    case Kind::HandlerReturned:
    case Kind::ReleaseJob:
        return job != 0 && payload.isEmpty();
    case Kind::Ping:
    case Kind::Pong:
        return payload.isEmpty();
    case Kind::Running:
        return job != 0 && payload.size() == 1 && (payload[0] == 0 || payload[0] == 1);
    case Kind::Page:
        return job != 0 && payload.size() <= MaxPageBytes;
    case Kind::PageInfo: {
        quint8 flags = 0;
        QByteArrayView finalUrl, contentType, kept;
        return job != 0 && splitPageInfo(payload, flags, finalUrl, contentType, kept);
    }
    case Kind::PageOutcome:
        return job != 0 && payload.size() >= OutcomeHeadBytes &&
               payload.size() <= OutcomeHeadBytes + MaxFailureDetailBytes &&
               quint8(payload[0]) < quint8(FetchFailureCount);
    }
    return false;
}

// One frame, ready for the pipe. The payload must fit MaxPageBytes.
inline QByteArray encode(Kind kind, quint32 job, QByteArrayView payload = {})
{
    Q_ASSERT(payload.size() <= MaxPageBytes);
    QByteArray frame(LengthBytes + HeadBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(HeadBytes + payload.size()), frame.data());
    frame[LengthBytes] = char(kind);
    qToBigEndian<quint32>(job, frame.data() + LengthBytes + 1);
    frame.append(payload);
    return frame;
}

inline QByteArray boolPayload(bool value)
{
    return QByteArray(1, value ? char(1) : char(0));
}

inline QByteArray pageInfoPayload(const PageInfo &info)
{
    QByteArray payload(1, char(info.truncated ? TruncatedFlag : 0));
    appendField(payload, info.finalUrl, MaxUrlBytes);
    appendField(payload, info.contentType, MaxContentTypeBytes);
    appendField(payload, joinLines(info.keptHeaders, isHeaderLine), MaxHeaderBlockBytes);
    return payload;
}

// A detail over its bound is cut at a character boundary; a status beyond 65535 is no status.
inline QByteArray outcomePayload(const FetchOutcome &outcome)
{
    QByteArray payload(OutcomeHeadBytes, Qt::Uninitialized);
    payload[0] = char(outcome.failure);
    const int status =
        outcome.httpStatus >= 0 && outcome.httpStatus <= 0xffff ? outcome.httpStatus : 0;
    qToBigEndian<quint16>(quint16(status), payload.data() + 1);
    QByteArray detail = outcome.detail.toUtf8();
    if (detail.size() > MaxFailureDetailBytes) {
        qsizetype cut = MaxFailureDetailBytes;
        while (cut > 0 && (quint8(detail[cut]) & 0xc0) == 0x80)
            --cut;
        detail.truncate(cut);
    }
    payload.append(detail);
    return payload;
}

// The request's head (2 bytes timeout in seconds, 4 bytes body limit, 1 byte redirects at
// most, 1 byte flags; big-endian), its header lines and the names of the answer fields to
// keep (each a field of "\n"-joined lines), then the URL in UTF-8. A URL over its bound is
// sent empty, which fetches nothing; bounds out of range are clamped.
inline QByteArray fetchPayload(const FetchRequest &request)
{
    QByteArray payload(FetchHeadBytes, Qt::Uninitialized);
    const int seconds = qBound(0, request.timeoutSeconds, MaxRequestTimeoutSeconds);
    const qsizetype bytes = qBound(qsizetype(0), request.maxBytes, MaxPageBytes);
    const int redirects = qBound(0, request.maxRedirects, requestrules::MaxRedirects);
    qToBigEndian<quint16>(quint16(seconds), payload.data());
    qToBigEndian<quint32>(quint32(bytes), payload.data() + 2);
    payload[6] = char(redirects);
    payload[7] = char(request.secretHeaders ? SecretHeadersFlag : 0);
    appendField(payload, joinLines(request.headers, isHeaderLine), MaxHeaderBlockBytes);
    appendField(payload, joinLines(request.keptHeaders, isHeaderName), MaxHeaderBlockBytes);
    const QByteArray url = request.url.toUtf8();
    if (url.size() <= MaxUrlBytes)
        payload.append(url);
    return payload;
}

// Readers for payloads that isWellFormed has accepted.
inline bool readBool(const Frame &frame)
{
    return frame.payload.size() == 1 && frame.payload[0] == 1;
}

// The request comes from the other program: bounds out of range are clamped, never taken as
// sent, and header lines that are no header lines are dropped.
inline FetchRequest readFetchRequest(const Frame &frame)
{
    QByteArrayView head, headers, kept, url;
    if (!splitFetch(frame.payload, head, headers, kept, url))
        return {};
    FetchRequest request;
    const quint16 seconds = qFromBigEndian<quint16>(head.data());
    const quint32 bytes = qFromBigEndian<quint32>(head.data() + 2);
    request.timeoutSeconds = qMin(int(seconds), MaxRequestTimeoutSeconds);
    request.maxBytes =
        bytes == 0 ? DefaultPageBytes : qsizetype(qMin(quint32(MaxPageBytes), bytes));
    request.maxRedirects = qMin(int(quint8(head[6])), requestrules::MaxRedirects);
    request.secretHeaders = (quint8(head[7]) & SecretHeadersFlag) != 0;
    request.headers = splitLines(headers, isHeaderLine);
    request.keptHeaders = splitLines(kept, isHeaderName);
    request.url = QString::fromUtf8(url);
    return request;
}

inline PageInfo readPageInfo(const Frame &frame)
{
    quint8 flags = 0;
    QByteArrayView finalUrl, contentType, kept;
    if (!splitPageInfo(frame.payload, flags, finalUrl, contentType, kept))
        return {};
    return {finalUrl.toByteArray(), contentType.toByteArray(), splitLines(kept, isHeaderLine),
            (flags & TruncatedFlag) != 0};
}

inline FetchOutcome readOutcome(const Frame &frame)
{
    if (frame.payload.size() < OutcomeHeadBytes ||
        quint8(frame.payload[0]) >= quint8(FetchFailureCount))
        return {};
    FetchOutcome outcome;
    outcome.failure = FetchFailure(quint8(frame.payload[0]));
    outcome.httpStatus = qFromBigEndian<quint16>(frame.payload.constData() + 1);
    outcome.detail = QString::fromUtf8(frame.payload.sliced(OutcomeHeadBytes));
    return outcome;
}

enum class ReadStatus {
    NeedMore, // no whole frame buffered yet
    Ready,    // a frame was taken
    Rejected, // a whole frame was skipped: unknown kind, wrong direction or bad payload
    Corrupt,  // the length is out of bounds: nothing more can be read from this stream
};

// Cuts frames out of the bytes read from the other side.
class FrameReader
{
public:
    explicit FrameReader(Direction accepted) : m_accepted(accepted) {}

    void append(QByteArrayView bytes)
    {
        if (!m_corrupt)
            m_buffer.append(bytes);
    }

    qsizetype buffered() const { return m_buffer.size() - m_pos; }

    ReadStatus next(Frame &frame)
    {
        if (m_corrupt)
            return ReadStatus::Corrupt;
        if (buffered() < LengthBytes)
            return compactAndWait();
        const char *head = m_buffer.constData() + m_pos;
        const quint32 length = qFromBigEndian<quint32>(head);
        // Judged before the body arrives, so a bad length never makes us buffer it.
        if (length < HeadBytes || length > quint32(MaxBodyBytes)) {
            m_corrupt = true;
            m_buffer.clear();
            m_pos = 0;
            return ReadStatus::Corrupt;
        }
        if (buffered() < LengthBytes + qsizetype(length))
            return compactAndWait();

        const quint8 rawKind = quint8(head[LengthBytes]);
        const quint32 job = qFromBigEndian<quint32>(head + LengthBytes + 1);
        const QByteArrayView payload(head + LengthBytes + HeadBytes, length - HeadBytes);
        m_pos += LengthBytes + length;

        if (!isKnownKind(rawKind))
            return ReadStatus::Rejected;
        const auto kind = Kind(rawKind);
        if (directionOf(kind) != m_accepted || !isWellFormed(kind, job, payload))
            return ReadStatus::Rejected;
        frame.kind = kind;
        frame.job = job;
        frame.payload = payload.toByteArray();
        return ReadStatus::Ready;
    }

private:
    ReadStatus compactAndWait()
    {
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        return ReadStatus::NeedMore;
    }

    Direction m_accepted;
    QByteArray m_buffer;
    qsizetype m_pos = 0; // start of the first unread frame in m_buffer
    bool m_corrupt = false;
};

} // namespace trawl::jobprotocol
