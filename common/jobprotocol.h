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
#include "common/requestrules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

namespace trawl::jobprotocol {

enum class Kind : quint8 {
    // mailtrawl -> pagepull
    FetchUrl = 1,        // payload: 2 bytes request timeout in seconds, 4 bytes body limit
                         // and 1 byte redirects followed at most (big-endian, 0: pagepull's
                         // own), then the URL in UTF-8; fetched at the job's next tick
    HandlerReturned = 3, // the handler of the job's Page has returned; the job may re-arm its timer
    ReleaseJob = 4,      // the job is gone; it raises nothing more
    ResumePolling = 5,   // a job carried over from a server that died: tick every 10 s
    Ping = 7,            // job field: a token that Pong echoes once all earlier frames are done
    // pagepull -> mailtrawl
    Running = 65,     // payload: 1 byte, 1 before the network work of a fetch, 0 after it
    Page = 66,        // payload: the page bytes
    TimedOut = 67,    // a tick without a waiting request
    Pong = 69,        // job field: the token of the Ping
    PageInfo = 70,    // payload: two fields, the final URL (encoded) and the Content-Type;
                      // sent right before each Page and describes it
    PageOutcome = 71, // payload: 1 byte FetchFailure, 2 bytes HTTP status (big-endian), then
                      // the detail in UTF-8; sent between PageInfo and Page
};
// Kinds 2, 6 and 68 belonged to retired messages; a reader skips them as unknown.

// What a FetchUrl asks for: the page and the bounds its fetch keeps to.
struct FetchRequest
{
    QString url;
    int timeoutSeconds = 0; // from the request going out to the page's end; 0: pagepull's own
    qsizetype maxBytes = 0; // of the decoded body; 0: MaxPageBytes
    int maxRedirects = 0;   // 0: requestrules::MaxRedirects
};

// Which way a frame travels; each reader accepts only the kinds sent its way.
enum class Direction { ToServer, ToClient };

inline constexpr qsizetype LengthBytes = 4;
inline constexpr qsizetype HeadBytes = 1 + 4; // kind and job id
// A page is cut here by the server, so the largest frame is a page with its head.
inline constexpr qsizetype MaxPageBytes = 16 * 1024 * 1024;
inline constexpr qsizetype MaxBodyBytes = HeadBytes + MaxPageBytes;
// No web server takes a URL this long; the limit keeps a bad peer from sending huge ones.
inline constexpr qsizetype MaxUrlBytes = 64 * 1024;
// A header field is short; servers cut whole header blocks at 8 to 16 KiB.
inline constexpr qsizetype MaxContentTypeBytes = 4 * 1024;
inline constexpr qsizetype FieldLengthBytes = 4;
inline constexpr qsizetype OutcomeHeadBytes = 1 + 2; // failure class and HTTP status
// Request timeout, body limit and redirects.
inline constexpr qsizetype FetchHeadBytes = 2 + 4 + 1;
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
    case Kind::ResumePolling:
    case Kind::Ping:
    case Kind::Running:
    case Kind::Page:
    case Kind::TimedOut:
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
};

// Splits a PageInfo payload into its two fields; false unless they fill it exactly and each
// keeps to its bound.
inline bool splitPageInfo(QByteArrayView payload, QByteArrayView &finalUrl,
                          QByteArrayView &contentType)
{
    const auto takeField = [&payload](qsizetype bound, QByteArrayView &field) {
        if (payload.size() < FieldLengthBytes)
            return false;
        const quint32 length = qFromBigEndian<quint32>(payload.data());
        payload = payload.sliced(FieldLengthBytes);
        if (length > quint32(bound) || qsizetype(length) > payload.size())
            return false;
        field = payload.first(qsizetype(length));
        payload = payload.sliced(qsizetype(length));
        return true;
    };
    return takeField(MaxUrlBytes, finalUrl) && takeField(MaxContentTypeBytes, contentType) &&
           payload.isEmpty();
}

// Whether a frame's job id and payload fit its kind.
inline bool isWellFormed(Kind kind, quint32 job, QByteArrayView payload)
{
    switch (kind) {
    case Kind::FetchUrl:
        return job != 0 && payload.size() >= FetchHeadBytes &&
               payload.size() <= FetchHeadBytes + MaxUrlBytes;
    case Kind::HandlerReturned:
    case Kind::ReleaseJob:
    case Kind::ResumePolling:
    case Kind::TimedOut:
        return job != 0 && payload.isEmpty();
    case Kind::Ping:
    case Kind::Pong:
        return payload.isEmpty();
    case Kind::Running:
        return job != 0 && payload.size() == 1 && (payload[0] == 0 || payload[0] == 1);
    case Kind::Page:
        return job != 0 && payload.size() <= MaxPageBytes;
    case Kind::PageInfo: {
        QByteArrayView finalUrl;
        QByteArrayView contentType;
        return job != 0 && splitPageInfo(payload, finalUrl, contentType);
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

// A field over its bound is sent empty: unknown, rather than cut into something else.
inline QByteArray pageInfoPayload(const PageInfo &info)
{
    const auto appendField = [](QByteArray &payload, const QByteArray &field, qsizetype bound) {
        const qsizetype length = field.size() <= bound ? field.size() : 0;
        char prefix[FieldLengthBytes];
        qToBigEndian<quint32>(quint32(length), prefix);
        payload.append(prefix, FieldLengthBytes);
        payload.append(field.constData(), length);
    };
    QByteArray payload;
    appendField(payload, info.finalUrl, MaxUrlBytes);
    appendField(payload, info.contentType, MaxContentTypeBytes);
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

// A URL over its bound is sent empty, which fetches nothing; bounds out of range are clamped.
inline QByteArray fetchPayload(const FetchRequest &request)
{
    QByteArray payload(FetchHeadBytes, Qt::Uninitialized);
    const int seconds = qBound(0, request.timeoutSeconds, MaxRequestTimeoutSeconds);
    const qsizetype bytes = qBound(qsizetype(0), request.maxBytes, MaxPageBytes);
    const int redirects = qBound(0, request.maxRedirects, requestrules::MaxRedirects);
    qToBigEndian<quint16>(quint16(seconds), payload.data());
    qToBigEndian<quint32>(quint32(bytes), payload.data() + 2);
    payload[6] = char(redirects);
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

// The bounds come from the other program: out of range they are clamped, never taken as sent.
inline FetchRequest readFetchRequest(const Frame &frame)
{
    if (frame.payload.size() < FetchHeadBytes)
        return {};
    FetchRequest request;
    const quint16 seconds = qFromBigEndian<quint16>(frame.payload.constData());
    const quint32 bytes = qFromBigEndian<quint32>(frame.payload.constData() + 2);
    request.timeoutSeconds = qMin(int(seconds), MaxRequestTimeoutSeconds);
    request.maxBytes =
        bytes == 0 || bytes > quint32(MaxPageBytes) ? MaxPageBytes : qsizetype(bytes);
    const int redirects = quint8(frame.payload[6]);
    request.maxRedirects = redirects == 0 || redirects > requestrules::MaxRedirects
                               ? requestrules::MaxRedirects
                               : redirects;
    request.url = QString::fromUtf8(frame.payload.sliced(FetchHeadBytes));
    return request;
}

inline PageInfo readPageInfo(const Frame &frame)
{
    QByteArrayView finalUrl;
    QByteArrayView contentType;
    if (!splitPageInfo(frame.payload, finalUrl, contentType))
        return {};
    return {finalUrl.toByteArray(), contentType.toByteArray()};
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
