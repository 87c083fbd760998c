#include "mailtrawl/engine/pagestep.h"

#include "mailtrawl/engine/documents.h"
#include "mailtrawl/engine/searchstate.h"

#include <algorithm>
#include <array>

namespace trawl {

namespace {

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() &&
           text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

bool equalsNoCase(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<DocumentKind> kindOfMediaType(QByteArrayView contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArrayView type = trimmed(semicolon < 0 ? contentType : contentType.first(semicolon));
    if (type.isEmpty() || equalsNoCase(type, "application/octet-stream") ||
        equalsNoCase(type, "application/unknown") || equalsNoCase(type, "unknown/unknown"))
        return std::nullopt; // says nothing: the bytes tell
    if (equalsNoCase(type, "text/html") || equalsNoCase(type, "application/xhtml+xml") ||
        equalsNoCase(type, "text/xml") || equalsNoCase(type, "application/xml") ||
        (type.size() > 4 && equalsNoCase(type.last(4), "+xml")))
        return DocumentKind::Html;
    if (startsWithNoCase(type, "text/"))
        return DocumentKind::Text;
    if (equalsNoCase(type, "application/pdf") || equalsNoCase(type, "application/x-pdf"))
        return DocumentKind::Pdf;
    if (startsWithNoCase(type, "application/vnd.openxmlformats-officedocument.") ||
        startsWithNoCase(type, "application/vnd.oasis.opendocument."))
        return DocumentKind::Office;
    if (equalsNoCase(type, "application/zip"))
        return std::nullopt; // an office file is sent so as often as not
    if (startsWithNoCase(type, "image/") || startsWithNoCase(type, "audio/") ||
        startsWithNoCase(type, "video/") || startsWithNoCase(type, "font/"))
        return DocumentKind::Media;
    // Other documents are read as pages, as they always were, until a reader of their own
    // takes them.
    return DocumentKind::Html;
}

std::optional<DocumentKind> kindOfBytes(QByteArrayView body)
{
    static constexpr std::array<QByteArrayView, 8> mediaMagic{
        "\x89PNG", "GIF87a", "GIF89a", "\xff\xd8\xff", "OggS", "ID3", "wOFF", "wOF2"};
    for (const QByteArrayView magic : mediaMagic) {
        if (body.startsWith(magic))
            return DocumentKind::Media;
    }
    if (body.startsWith("RIFF") && body.size() >= 12)
        return DocumentKind::Media; // WebP, WAV, AVI
    if (body.startsWith("%PDF-"))
        return DocumentKind::Pdf;
    if (body.startsWith("PK\x03\x04"))
        return DocumentKind::Office;
    QByteArrayView rest = body.startsWith("\xef\xbb\xbf") ? body.sliced(3) : body;
    while (!rest.isEmpty() &&
           (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' ||
            rest.front() == '\r' || rest.front() == '\f'))
        rest = rest.sliced(1);
    if (rest.startsWith('<'))
        return DocumentKind::Html;
    return std::nullopt;
}

std::optional<DocumentKind> kindOfExtension(const QUrl &url)
{
    const QString path = url.path();
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return std::nullopt;
    const QStringView extension = QStringView(path).sliced(dot + 1);
    const auto is = [&extension](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&](const char *name) {
            return extension.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
        });
    };
    if (is({"txt", "csv", "tsv", "vcf"}))
        return DocumentKind::Text;
    if (is({"pdf"}))
        return DocumentKind::Pdf;
    if (is({"docx", "xlsx", "pptx", "odt", "ods", "odp"}))
        return DocumentKind::Office;
    if (is({"png", "gif", "jpg", "jpeg", "webp", "ico", "bmp", "mp3", "mp4", "ogg", "webm", "woff",
            "woff2", "ttf", "otf"}))
        return DocumentKind::Media;
    return std::nullopt;
}

void readHtml(SearchState &state, const FetchedPage &page, const PageRequester &requester,
              PageResult &)
{
    state.scanPageForAddresses(page.body, page.contentType, requester.source);
    if (requester.followLinks)
        state.queueLinks(page.body, page.url, requester.linkDepth, page.contentType,
                         page.encodedUrl);
}

void readText(SearchState &state, const FetchedPage &page, const PageRequester &requester,
              PageResult &)
{
    state.scanPageForAddresses(page.body, page.contentType, requester.source);
}

// A document's words are scanned as decoded page text; its links are queued as a page's.
void takeDocument(SearchState &state, const FetchedPage &page, const PageRequester &requester,
                  const DocumentText &document, PageResult &result)
{
    result.limitsHit = document.limitsHit;
    if (!document.readable) {
        result.documentUnreadable = true;
        return;
    }
    result.documentRead = true;
    state.scanPageForAddresses(document.text, "text/plain; charset=utf-8", requester.source);
    if (requester.followLinks)
        state.queueUrls(document.links, page.url, requester.linkDepth);
}

void readPdf(SearchState &state, const FetchedPage &page, const PageRequester &requester,
             PageResult &result)
{
    if (state.settings().readDocuments())
        takeDocument(state, page, requester, readPdfDocument(page.body), result);
}

void readOffice(SearchState &state, const FetchedPage &page, const PageRequester &requester,
                PageResult &result)
{
    if (state.settings().readDocuments())
        takeDocument(state, page, requester, readOfficeDocument(page.body), result);
}

// One reader a kind; a new kind is one line here.
struct Reader
{
    DocumentKind kind;
    void (*read)(SearchState &, const FetchedPage &, const PageRequester &, PageResult &);
};
constexpr std::array<Reader, 5> readers{{
    {DocumentKind::Html, readHtml},
    {DocumentKind::Text, readText},
    {DocumentKind::Media, nullptr},
    {DocumentKind::Pdf, readPdf},
    {DocumentKind::Office, readOffice},
}};

} // namespace

DocumentKind documentKind(QByteArrayView contentType, QByteArrayView body, const QUrl &url)
{
    if (const auto kind = kindOfMediaType(contentType))
        return *kind;
    if (const auto kind = kindOfBytes(body))
        return *kind;
    return kindOfExtension(url).value_or(DocumentKind::Html);
}

PageResult readPage(SearchState &state, const FetchedPage &page, const PageRequester &requester)
{
    PageResult result;
    result.kind = documentKind(page.contentType, page.body, page.url);
    result.truncated = page.truncated;
    for (const Reader &reader : readers) {
        if (reader.kind == result.kind && reader.read)
            reader.read(state, page, requester, result);
    }
    return result;
}

void DocumentTally::add(const PageResult &result)
{
    if (result.documentRead)
        ++(result.kind == DocumentKind::Pdf ? pdf : office);
    if (result.documentUnreadable)
        ++unreadable;
    pdfPageLimit += (result.limitsHit & PdfPageLimit) ? 1 : 0;
    pdfTimeLimit += (result.limitsHit & PdfTimeLimit) ? 1 : 0;
    memberSizeLimit += (result.limitsHit & MemberSizeLimit) ? 1 : 0;
    memberCountLimit += (result.limitsHit & MemberCountLimit) ? 1 : 0;
}

} // namespace trawl
