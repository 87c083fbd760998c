#include "mailtrawl/results/exportfile.h"

#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/listfile.h"
#include "mailtrawl/results/textfile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace trawl {

std::optional<ExportFormat> parseExportFormat(QStringView name)
{
    if (name.compare(u"text", Qt::CaseInsensitive) == 0 ||
        name.compare(u"txt", Qt::CaseInsensitive) == 0)
        return ExportFormat::Text;
    if (name.compare(u"csv", Qt::CaseInsensitive) == 0)
        return ExportFormat::Csv;
    if (name.compare(u"jsonl", Qt::CaseInsensitive) == 0)
        return ExportFormat::Jsonl;
    return std::nullopt;
}

ExportFormat exportFormatFor(const QString &path, std::optional<ExportFormat> asked)
{
    if (asked)
        return *asked;
    // Only the part after the last dot counts: "list.csv.txt" gives the text list.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(u"csv", Qt::CaseInsensitive) == 0)
        return ExportFormat::Csv;
    if (suffix.compare(u"jsonl", Qt::CaseInsensitive) == 0)
        return ExportFormat::Jsonl;
    return ExportFormat::Text;
}

QByteArray csvField(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // A spreadsheet would take such a cell for a formula: the page's text is not to run there.
    if (!bytes.isEmpty() && QByteArrayView("=+-@\t\r").contains(bytes.front()))
        bytes.prepend('\'');
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

QString exportTime(const QDateTime &time)
{
    // An invalid time gives an empty string, which CSV leaves blank and orNull() turns into null.
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QByteArray AddressExport::header() const
{
    if (m_format == ExportFormat::Csv)
        return m_marks ? "address,page,depth,found_at,search,pages,mail_domain,role\r\n"
                       : "address,page,depth,found_at,search,pages\r\n";
    return {};
}

void AddressExport::append(QByteArray &out, const QString &address, const Provenance *source,
                           const AddressMarks *marks) const
{
    const QString mailDomain = marks ? mailDomainText(marks->mailDomain) : QString();
    const QString role = marks ? QString::fromLatin1(marks->role ? "yes" : "no") : QString();
    switch (m_format) {
    case ExportFormat::Text:
        out += address.toUtf8();
        out += '\n';
        return;
    case ExportFormat::Csv:
        out += csvField(address);
        out += ',';
        if (source) {
            out += csvField(source->page);
            out += ',';
            if (source->depth)
                out += QByteArray::number(*source->depth);
            out += ',';
            out += csvField(exportTime(source->foundAt));
            out += ',';
            out += csvField(source->search);
            out += ',';
            out += QByteArray::number(source->pages);
        } else {
            out += ",,,,";
        }
        if (m_marks) {
            out += ',';
            out += mailDomain.toLatin1();
            out += ',';
            out += role.toLatin1();
        }
        out += "\r\n";
        return;
    case ExportFormat::Jsonl: {
        QJsonObject record{{QStringLiteral("address"), address}};
        const auto orNull = [](const QString &text) {
            return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
        };
        record.insert(QStringLiteral("page"), source ? orNull(source->page) : QJsonValue());
        record.insert(QStringLiteral("depth"),
                      source && source->depth ? QJsonValue(*source->depth) : QJsonValue());
        record.insert(QStringLiteral("found_at"),
                      source ? orNull(exportTime(source->foundAt)) : QJsonValue());
        record.insert(QStringLiteral("search"), source ? orNull(source->search) : QJsonValue());
        record.insert(QStringLiteral("pages"), source ? QJsonValue(source->pages) : QJsonValue());
        if (m_marks) {
            record.insert(QStringLiteral("mail_domain"), orNull(mailDomain));
            record.insert(QStringLiteral("role"), orNull(role));
        }
        out += QJsonDocument(record).toJson(QJsonDocument::Compact);
        out += '\n';
        return;
    }
    }
}

bool writeAddressFile(const QString &path, const SearchState &state, ExportFormat format,
                      QString *error)
{
    const RowList &rows = state.addresses();
    if (format == ExportFormat::Text)
        return writeListFile(path, rows, error);
    const AddressExport writer(format);
    return replaceFileWith(
        path,
        [&](const PieceWriter &write) {
            QByteArray piece = writer.header();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const QString address = rows.at(i);
                writer.append(piece, address, state.provenance(address));
                // Handing on pieces of about 1 MiB keeps memory bounded however long the list is.
                if (piece.size() >= 1024 * 1024) {
                    // A refused piece ends the loop; the lambda returns nothing, so the outcome is
                    // what replaceFileWith() reports.
                    if (!write(piece))
                        return;
                    piece.clear();
                }
            }
            // Writes what is left. For an empty address list in CSV this is the header row alone.
            write(piece);
        },
        FileAccess::Default, error);
}

bool writeAddressFile(const QString &path, const SearchState &state, const QStringList &addresses,
                      ExportFormat format, QString *error, const AddressMarking &marking)
{
    QStringList shown;
    if (marking.shown) {
        for (const QString &address : addresses) {
            if (marking.shown(address))
                shown << address;
        }
    }
    const QStringList &written = marking.shown ? shown : addresses;
    if (format == ExportFormat::Text)
        return writeListFile(path, written, error);
    const AddressExport writer(format, bool(marking.marks));
    return replaceFileWith(
        path,
        [&](const PieceWriter &write) {
            QByteArray piece = writer.header();
            for (const QString &address : written) {
                const AddressMarks marks = marking.marks ? marking.marks(address) : AddressMarks();
                writer.append(piece, address, state.provenance(address), &marks);
            }
            write(piece);
        },
        FileAccess::Default, error);
}

QStringList failedPageLines(const QList<FailedPage> &pages)
{
    // A field holds no tab or line break of its own: the network layer's words may. Other
    // control characters are written out, as on a terminal: the file is read there too.
    const auto field = [](QString text) {
        for (QChar &c : text) {
            if (c == u'\t' || c == u'\r' || c == u'\n')
                c = u' ';
        }
        return escapeControls(text);
    };
    QStringList lines;
    lines.reserve(pages.size());
    for (const FailedPage &page : pages)
        lines << field(page.url) + u'\t' + field(failureReason(page.outcome)) + u'\t' +
                     exportTime(page.time);
    return lines;
}

} // namespace trawl
