#pragma once

#include "mailtrawl/engine/failedpage.h"
#include "mailtrawl/engine/provenance.h"
#include "mailtrawl/results/mailcheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace trawl {

class RowList;
class SearchState;

/// How an address list is written: the plain list (one address a line), or with where each
/// address came from as RFC 4180 CSV with a header row, or as JSON Lines. The columns, and
/// the JSON fields: address, page, depth, found_at, search, pages.
enum class ExportFormat { Text, Csv, Jsonl };

// "text", "csv" or "jsonl" (any case); none for anything else.
std::optional<ExportFormat> parseExportFormat(QStringView name);
// The format asked for, else the one a ".csv" or ".jsonl" name implies, else the text list.
ExportFormat exportFormatFor(const QString &path, std::optional<ExportFormat> asked = {});

/// Writes address rows in a format: the header first (CSV), then a record per address.
/// Unknown provenance leaves its fields empty (JSON: null). With the mail check's marks, CSV
/// and JSON Lines gain mail_domain (yes, no or unknown) and role (yes or no) after the six;
/// the plain list stays as it is.
class AddressExport
{
public:
    explicit AddressExport(ExportFormat format, bool marks = false)
        : m_format(format), m_marks(marks)
    {}

    ExportFormat format() const { return m_format; }
    bool hasMarks() const { return m_marks; }
    // What comes before the first record (the CSV header row; nothing otherwise).
    QByteArray header() const;
    // marks: read only when the export has them; none leaves their fields empty (null).
    void append(QByteArray &out, const QString &address, const Provenance *source,
                const AddressMarks *marks = nullptr) const;

private:
    ExportFormat m_format;
    bool m_marks;
};

// One CSV field as RFC 4180 wants it: quoted when it holds a comma, a quote or a line break,
// its quotes doubled.
QByteArray csvField(const QString &value);
// Writes the address list in a format as Save does (the text list as a list file), replacing
// an earlier file only once the new one is complete. False, with a message naming the file,
// on failure.
bool writeAddressFile(const QString &path, const SearchState &state, ExportFormat format,
                      QString *error = nullptr);

/// What the mail check adds to a written list: which addresses pass its filters (none: all),
/// and each one's marks for the CSV's two columns (none: no such columns).
struct AddressMarking
{
    std::function<bool(const QString &)> shown;
    std::function<AddressMarks(const QString &)> marks;
};

// The same for some of the list's addresses, in their order.
bool writeAddressFile(const QString &path, const SearchState &state, const QStringList &addresses,
                      ExportFormat format, QString *error = nullptr,
                      const AddressMarking &marking = {});

// The failed pages as --failed writes them: a line each, the URL, the cause and the time
// (as found_at), separated by tabs.
QStringList failedPageLines(const QList<FailedPage> &pages);

// found_at as written: ISO 8601 in UTC with seconds ("2026-12-18T13:30:00Z").
QString exportTime(const QDateTime &time);

} // namespace trawl
