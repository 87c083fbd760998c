#include "mailtrawl/engine/documents.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <array>
#include <memory>

namespace trawl {

namespace {

constexpr qsizetype MaxLinks = 10'000;

// The parts that hold a document's words and links: XML, and the relationships that name an
// Office Open XML file's hyperlinks.
bool isTextPart(QByteArrayView name)
{
    return name.endsWith(".xml") || name.endsWith(".rels");
}

// Elements whose end ends a run of words: paragraphs, headings, cells, rows, breaks. Runs of
// one paragraph are joined as they stand, so an address split over two runs stays whole.
bool endsWords(QStringView name)
{
    static constexpr std::array<QLatin1StringView, 13> names{
        QLatin1StringView("p"),         QLatin1StringView("h"),  QLatin1StringView("br"),
        QLatin1StringView("tab"),       QLatin1StringView("tc"), QLatin1StringView("c"),
        QLatin1StringView("si"),        QLatin1StringView("tr"), QLatin1StringView("row"),
        QLatin1StringView("s"),         QLatin1StringView("cr"), QLatin1StringView("line-break"),
        QLatin1StringView("table-cell")};
    return std::any_of(names.begin(), names.end(), [&](QLatin1StringView n) { return name == n; });
}

void addLink(DocumentText &out, QStringView link)
{
    const QStringView target = link.trimmed();
    if (target.isEmpty())
        return;
    // A mail link's address is read with the words.
    if (target.startsWith(QLatin1StringView("mailto:"), Qt::CaseInsensitive)) {
        out.text += target.toUtf8();
        out.text += '\n';
        return;
    }
    if (out.links.size() < MaxLinks)
        out.links.append(target.toString());
}

void readPart(QByteArrayView xml, bool relationships, DocumentText &out)
{
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), xml.size()));
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        switch (token) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (relationships) {
                if (reader.name() == QLatin1StringView("Relationship") &&
                    attributes.value(QLatin1StringView("TargetMode")) ==
                        QLatin1StringView("External"))
                    addLink(out, attributes.value(QLatin1StringView("Target")));
            } else if (attributes.hasAttribute(QLatin1StringView("http://www.w3.org/1999/xlink"),
                                               QLatin1StringView("href"))) {
                addLink(out, attributes.value(QLatin1StringView("http://www.w3.org/1999/xlink"),
                                              QLatin1StringView("href")));
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (!relationships && !reader.isWhitespace())
                out.text += reader.text().toUtf8();
            break;
        case QXmlStreamReader::EndElement:
            if (!relationships && endsWords(reader.name()))
                out.text += '\n';
            break;
        default:
            break;
        }
    }
    // A damaged part gives what was read before the damage.
    if (!relationships)
        out.text += '\n';
}

struct ZipDiscard
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileClose
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

} // namespace

DocumentText readOfficeDocument(QByteArrayView bytes, const DocumentLimits &limits)
{
    DocumentText result;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return result;
    }
    const std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return result;
    }
    result.readable = true;
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    int read = 0;
    QByteArray part;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *name = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!name || !isTextPart(QByteArrayView(name)))
            continue;
        if (read >= limits.members) {
            result.limitsHit |= MemberCountLimit;
            break;
        }
        ++read;
        const std::unique_ptr<zip_file_t, ZipFileClose> file(
            zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!file)
            continue;
        // What the member expands to is counted as it comes, whatever its header claims.
        part.resize(0);
        char chunk[64 * 1024];
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
            if (got <= 0)
                break;
            if (part.size() + got > limits.memberBytes) {
                part.append(chunk, qsizetype(limits.memberBytes - part.size()));
                // The reader gives the words before a cut only when a tag follows them.
                part.append('<');
                result.limitsHit |= MemberSizeLimit;
                break;
            }
            part.append(chunk, qsizetype(got));
        }
        readPart(part, QByteArrayView(name).endsWith(".rels"), result);
    }
    return result;
}

} // namespace trawl
