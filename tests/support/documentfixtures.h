#pragma once

// Small PDF and office files built in memory, for the document readers' tests and benches.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <zip.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace trawl::test {

struct PdfPage
{
    QByteArray text;    // shown with Tj; ( ) and \ are escaped
    QByteArray linkUri; // a link annotation with this URI action, when not empty
};

struct PdfOptions
{
    bool compress = true; // content streams Flate-compressed
    // /Count as written in the page tree; the number of pages when 0.
    qint64 claimedCount = 0;
    // The first page this many times over (one content stream, a page object each).
    int repeatFirstPage = 1;
    // Locked with a user password: an /Encrypt dictionary no empty password opens.
    bool locked = false;
    // Link annotations written inside a compressed object stream as well.
    QByteArray objectStreamUri;
};

inline QByteArray deflated(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 9) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(qsizetype(size));
    return out;
}

// One gzip member of data, as a .gz file or a record of a web archive holds it.
inline QByteArray gzipped(const QByteArray &data)
{
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

inline QByteArray pdfLiteral(const QByteArray &text)
{
    QByteArray out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ')';
}

// A PDF whose offsets and cross-reference table are right, one object per line group.
inline QByteArray makePdf(const QList<PdfPage> &pages, const PdfOptions &options = {})
{
    QList<QByteArray> objects; // objects[i] is object i + 1
    const auto add = [&objects](const QByteArray &body) {
        objects.append(body);
        return int(objects.size());
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add({}); // the page tree, once the kids are known
    const int font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QList<int> kids;
    for (const PdfPage &page : pages) {
        const QByteArray content = "BT /F1 12 Tf 72 720 Td " + pdfLiteral(page.text) + " Tj ET";
        const QByteArray data = options.compress ? deflated(content) : content;
        const int stream = add("<< /Length " + QByteArray::number(data.size()) +
                               (options.compress ? " /Filter /FlateDecode" : "") + " >>\nstream\n" +
                               data + "\nendstream");
        QByteArray annots;
        if (!page.linkUri.isEmpty()) {
            const int annot = add("<< /Type /Annot /Subtype /Link /Rect [72 700 300 730] "
                                  "/Border [0 0 0] /A << /S /URI /URI " +
                                  pdfLiteral(page.linkUri) + " >> >>");
            annots = " /Annots [" + QByteArray::number(annot) + " 0 R]";
        }
        const QByteArray pageObject =
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
            QByteArray::number(font) + " 0 R >> >> /Contents " + QByteArray::number(stream) +
            " 0 R" + annots + " >>";
        const int copies = kids.isEmpty() ? options.repeatFirstPage : 1;
        for (int r = 0; r < copies; ++r)
            kids.append(add(pageObject));
    }
    QByteArray kidList;
    for (const int kid : kids)
        kidList += QByteArray::number(kid) + " 0 R ";
    const qint64 count = kids.size();
    objects[1] = "<< /Type /Pages /Kids [" + kidList + "] /Count " +
                 QByteArray::number(options.claimedCount ? options.claimedCount : count) + " >>";
    if (!options.objectStreamUri.isEmpty()) {
        // Object 9000 of the stream is named by nothing: only its bytes are looked at.
        const QByteArray held = "<< /Type /Annot /Subtype /Link /A << /S /URI /URI " +
                                pdfLiteral(options.objectStreamUri) + " >> >>";
        const QByteArray header = "9000 0 ";
        const QByteArray data = deflated(header + held);
        add("<< /Type /ObjStm /N 1 /First " + QByteArray::number(header.size()) +
            " /Filter /FlateDecode /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
            data + "\nendstream");
    }
    int encrypt = 0;
    if (options.locked) {
        // O and U of no password: the empty user password does not match U.
        const QByteArray filler(32, '\x5a');
        encrypt = add("<< /Filter /Standard /V 1 /R 2 /O <" + filler.toHex() + "> /U <" +
                      QByteArray(32, '\x11').toHex() + "> /P -4 >>");
    }
    QByteArray pdf = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R";
    if (encrypt)
        pdf += " /Encrypt " + QByteArray::number(encrypt) +
               " 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]";
    pdf += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A ZIP container of these members, deflated, built with libzip.
inline QByteArray makeZip(const QList<QPair<QByteArray, QByteArray>> &members)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open_from_source");
    zip_source_keep(buffer);
    for (const auto &[name, data] : members) {
        zip_source_t *member =
            zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.constData(), member, 0);
        if (index < 0)
            throw std::runtime_error("zip_file_add");
        // The first member of an OpenDocument file is its media type, stored.
        zip_set_file_compression(archive, zip_uint64_t(index),
                                 name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close");
    QByteArray out;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    out.resize(qsizetype(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, out.data(), zip_uint64_t(out.size()));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// The office files of the tests, each with an address; link, when given, is a hyperlink.
inline QByteArray makeDocx(const QByteArray &address, const QByteArray &link = {})
{
    // The address is split over two runs of one paragraph, as word processors often write it.
    const qsizetype at = address.indexOf('@');
    QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:body><w:p><w:r><w:t>Prices</w:t></w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\">"
        "Write to " +
        address.left(at + 1) + "</w:t></w:r><w:r><w:t>" + address.mid(at + 1) +
        "</w:t></w:r></w:p></w:body></w:document>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    if (!link.isEmpty())
        rels += "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/hyperlink\" Target=\"" +
                link + "\" TargetMode=\"External\"/>";
    rels += "</Relationships>";
    return makeZip({{"[Content_Types].xml", "<Types/>"},
                    {"word/document.xml", document},
                    {"word/_rels/document.xml.rels", rels}});
}

inline QByteArray makeXlsx(const QByteArray &address)
{
    return makeZip(
        {{"[Content_Types].xml", "<Types/>"},
         {"xl/sharedStrings.xml",
          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>Name"
          "</t></si><si><t>" +
              address + "</t></si></sst>"},
         {"xl/worksheets/sheet1.xml",
          "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"
          "</sheetData></worksheet>"}});
}

inline QByteArray makePptx(const QByteArray &address)
{
    return makeZip(
        {{"[Content_Types].xml", "<Types/>"},
         {"ppt/slides/slide1.xml",
          "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree>"
          "<p:sp><p:txBody><a:p><a:r><a:t>Contact</a:t></a:r></a:p><a:p><a:r><a:t>" +
              address + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>"}});
}

inline QByteArray makeOdf(const QByteArray &mediaType, const QByteArray &address,
                          const QByteArray &link = {})
{
    QByteArray body = "<text:p>Kontakt<text:s/>" + address + "</text:p>";
    if (!link.isEmpty())
        body += "<text:p><text:a xlink:href=\"" + link + "\">more</text:a></text:p>";
    return makeZip(
        {{"mimetype", mediaType},
         {"content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                         "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:text>" +
                             body + "</office:text></office:body></office:document-content>"},
         {"META-INF/manifest.xml", "<manifest/>"}});
}

} // namespace trawl::test
