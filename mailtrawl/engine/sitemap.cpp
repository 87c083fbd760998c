#include "mailtrawl/engine/sitemap.h"

#include <QXmlStreamReader>

#include <zlib.h>

namespace trawl::sitemap {

namespace {

// A gzipped file's bytes, up to MaxBytes; cut when there were more.
QByteArray gunzipped(QByteArrayView body, bool &cut)
{
    QByteArray out;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    z.avail_in = uInt(std::min<qsizetype>(body.size(), 1 << 30));
    char chunk[64 * 1024];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype got = qsizetype(sizeof chunk - z.avail_out);
        if (out.size() + got > MaxBytes) {
            out.append(chunk, MaxBytes - out.size());
            cut = true;
            break;
        }
        out.append(chunk, got);
        if (rc != Z_OK)
            break;
    }
    inflateEnd(&z);
    return out;
}

void readXml(QByteArrayView xml, Content &content)
{
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), xml.size()));
    bool rootSeen = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!rootSeen) {
            rootSeen = true;
            content.index = reader.name() == QLatin1StringView("sitemapindex");
            content.readable = content.index || reader.name() == QLatin1StringView("urlset");
            if (!content.readable)
                return;
            continue;
        }
        if (reader.name() != QLatin1StringView("loc"))
            continue;
        if (content.urls.size() >= MaxUrls) {
            content.cut = true;
            return;
        }
        const QString loc = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        if (!loc.isEmpty())
            content.urls.append(loc);
    }
}

void readLines(QByteArrayView text, Content &content)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(pos, end - pos).trimmed();
        pos = end + 1;
        if (!line.startsWith("http://") && !line.startsWith("https://"))
            continue;
        if (content.urls.size() >= MaxUrls) {
            content.cut = true;
            return;
        }
        content.urls.append(QString::fromUtf8(line));
    }
    content.readable = !content.urls.isEmpty();
}

} // namespace

Content read(QByteArrayView body)
{
    Content content;
    QByteArray unzipped;
    if (body.startsWith("\x1f\x8b")) {
        unzipped = gunzipped(body, content.cut);
        body = unzipped;
    } else if (body.size() > MaxBytes) {
        body = body.first(MaxBytes);
        content.cut = true;
    }
    QByteArrayView rest = body.startsWith("\xef\xbb\xbf") ? body.sliced(3) : body;
    rest = rest.trimmed();
    if (rest.startsWith('<'))
        readXml(rest, content);
    else
        readLines(rest, content);
    return content;
}

} // namespace trawl::sitemap
