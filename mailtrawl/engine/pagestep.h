#pragma once

#include "mailtrawl/engine/provenance.h"

#include <QByteArrayView>
#include <QUrl>

#include <optional>

namespace trawl {

class SearchState;

// What a response holds, as the page step reads it.
enum class DocumentKind {
    Html,   // markup: addresses and links
    Text,   // plain text and CSV: addresses
    Media,  // pictures, sound, video, fonts: nothing to read
    Pdf,    // PDF: the text of its pages and its link actions
    Office, // Office Open XML and OpenDocument files: the text of their XML parts, hyperlinks
};

// The kind of a response: its Content-Type first, then its first bytes; the URL's extension
// only as a hint where neither tells.
DocumentKind documentKind(QByteArrayView contentType, QByteArrayView body, const QUrl &url = {});

/// A response as the page step takes it in: where it came from in the end, what the server
/// called it and its bytes (cut at the request's limit, when truncated).
struct FetchedPage
{
    QUrl url;
    // url.toEncoded(QUrl::RemoveFragment), when the caller has it at hand.
    QByteArrayView encodedUrl;
    QByteArrayView contentType;
    QByteArrayView body;
    bool truncated = false;
};

/// The row that asked for a page: how its addresses are recorded and whether, and at which
/// depth, its links join the pending list.
struct PageRequester
{
    AddressSource source;
    // Links are queued at this depth, or without one (the links of a result page).
    std::optional<int> linkDepth;
    bool followLinks = false;
};

struct PageResult
{
    DocumentKind kind = DocumentKind::Html;
    bool truncated = false;
    // A PDF or office document that was read, or could not be; left out when documents are.
    bool documentRead = false;
    bool documentUnreadable = false;
    unsigned limitsHit = 0; // DocumentLimit bits
};

/// What the page step made of the documents of a search, for its summary.
struct DocumentTally
{
    qint64 pdf = 0;
    qint64 office = 0;
    qint64 unreadable = 0;
    qint64 pdfPageLimit = 0;
    qint64 pdfTimeLimit = 0;
    qint64 memberSizeLimit = 0;
    qint64 memberCountLimit = 0;

    void add(const PageResult &result);
    qint64 read() const { return pdf + office; }
};

/// The one step every page goes through, crawled, start, result page or scanned file alike:
/// its kind picks the reader, the reader hands addresses to the search's filters and counters
/// and its links to the pending list.
PageResult readPage(SearchState &state, const FetchedPage &page, const PageRequester &requester);

} // namespace trawl
