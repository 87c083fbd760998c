#include "mailtrawl/results/listfile.h"

#include "mailtrawl/engine/messages.h"
#include "mailtrawl/results/exportfile.h"

#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/textfile.h"

#include <QCollator>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace trawl {

QByteArray listFileText(const QStringList &rows)
{
    QByteArray text;
    for (const QString &row : rows) {
        text += asOneLine(row).toUtf8();
        text += "\r\n";
    }
    return text;
}

bool writeListFile(const QString &path, const QStringList &rows, QString *error)
{
    return replaceFile(path, listFileText(rows), FileAccess::Default, error);
}

bool writeListFile(const QString &path, const RowList &rows, QString *error)
{
    // In pieces: a list of millions of URLs is never held twice.
    return replaceFileWith(
        path,
        [&rows](const PieceWriter &write) {
            QByteArray piece;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const QByteArrayView row = rows.utf8At(i);
                if (row.contains('\n') || row.contains('\r'))
                    piece += asOneLine(utf8Text(row)).toUtf8();
                else
                    piece += row;
                piece += "\r\n";
                if (piece.size() >= (1 << 20)) {
                    if (!write(piece))
                        return;
                    piece.resize(0);
                }
            }
            if (!piece.isEmpty())
                write(piece);
        },
        FileAccess::Default, error);
}

QString withTxtExtension(const QString &path)
{
    return path.endsWith(QLatin1StringView(".txt")) ? path : path + QLatin1StringView(".txt");
}

QString chosenFolder(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

FileChoice listFileChoice(int action, const QString &proposedName, const QString &initDir)
{
    FileChoice choice;
    choice.action = action;
    choice.title = QStringLiteral("Trawlmark");
    choice.initialFolder = initDir;
    choice.filter = QStringLiteral("txtfile (*.txt)|*.txt");
    choice.fileName = proposedName;
    choice.defaultSuffix = QStringLiteral(".txt");
    choice.flags = ListFileFlags;
    return choice;
}

FileChoice addressFileChoice(const QString &proposedName, const QString &initDir)
{
    FileChoice choice = listFileChoice(FileChoice::Save, proposedName, initDir);
    choice.filter +=
        u'|' + Messages::tr("CSV 表格（含来源网页）(*.csv)") + QStringLiteral("|*.csv");
    return choice;
}

namespace {

QCollator caseInsensitiveCollator(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Sorts items by less, a strict total order: in halves on two threads, then one merge. makeLess
// gives each thread a comparison of its own (a collator is not shared between threads).
template<typename T, typename MakeLess>
void sortOnTwoCores(std::vector<T> &items, MakeLess makeLess)
{
    const auto middle = items.begin() + std::ptrdiff_t(items.size() / 2);
    if (items.size() < 20000 || std::thread::hardware_concurrency() < 2) {
        std::sort(items.begin(), items.end(), makeLess());
        return;
    }
    std::thread second([&] { std::sort(middle, items.end(), makeLess()); });
    std::sort(items.begin(), middle, makeLess());
    second.join();
    std::inplace_merge(items.begin(), middle, items.end(), makeLess());
}

// Ranks of ASCII characters: in a locale where the collator gives each such character one
// weight of its own, with no contractions, rows made only of them compare as the strings of
// their ranks (then shorter first). -1: the character is left to the collator.
using AsciiRanks = std::array<int, 128>;

std::optional<AsciiRanks> asciiRanks(const QLocale &locale, const QCollator &collator)
{
    AsciiRanks ranks;
    ranks.fill(-1);
    if (locale.language() == QLocale::C) {
        // No collator: UTF-16 units folded to lower case, then the lengths.
        for (int c = 0; c < 128; ++c)
            ranks[size_t(c)] = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        return ranks;
    }
    // Only where shown to hold, by comparison with the collator over random addresses: other
    // languages contract letters (Czech "ch", Danish "aa") or tell letters apart by accent
    // alone (Swedish v and w).
    if (locale.language() != QLocale::English && locale.language() != QLocale::Chinese)
        return std::nullopt;
    // Printable characters only: the controls are ignored by the collator.
    std::vector<QString> printable;
    for (char16_t c = 0x20; c < 0x7f; ++c)
        printable.push_back(QString(QChar(c)));
    std::stable_sort(printable.begin(), printable.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    int rank = 1; // above 0, the padding of a short key
    for (size_t i = 0; i < printable.size(); ++i) {
        if (i > 0 && collator.compare(printable[i - 1], printable[i]) != 0)
            ++rank;
        ranks[printable[i].front().unicode()] = rank;
    }
    // Without a working collator every character would rank alike.
    if (rank < 2)
        return std::nullopt;
    // A collator that skips punctuation or spaces (not ICU's) breaks the model: these pairs
    // would tell.
    const auto rankCompare = [&ranks](const QString &a, const QString &b) {
        for (qsizetype k = 0; k < qMin(a.size(), b.size()); ++k) {
            const int d = ranks[a[k].unicode()] - ranks[b[k].unicode()];
            if (d != 0)
                return d;
        }
        return int(a.size() - b.size());
    };
    const char *const probes[][2] = {{"a-c", "ab"},  {"a c", "ab"}, {"a.c", "ab"},
                                     {"a_c", "a-b"}, {"Ab", "a"},   {"ch", "cz"}};
    for (const auto &probe : probes) {
        const QString a = QString::fromLatin1(probe[0]);
        const QString b = QString::fromLatin1(probe[1]);
        const int byCollator = collator.compare(a, b);
        const int byRanks = rankCompare(a, b);
        if ((byCollator < 0) != (byRanks < 0) || (byCollator > 0) != (byRanks > 0))
            return std::nullopt;
    }
    return ranks;
}

// A row of ranked characters: its first sixteen ranks as two numbers that compare as they do
// (most rows differ there, so a comparison seldom reads the rank strings), and its position.
struct RankedRow
{
    std::array<quint64, 2> prefix;
    qsizetype row;
};

std::vector<qsizetype> sortedOrder(const QStringList &rows, const QLocale &locale)
{
    const QCollator collator = caseInsensitiveCollator(locale);
    const std::optional<AsciiRanks> ranks = asciiRanks(locale, collator);

    // Rows of ranked characters become rank strings, one after another in one buffer; the
    // others are compared by the collator.
    std::string rankText;
    std::vector<std::pair<qsizetype, qsizetype>> spans(static_cast<size_t>(rows.size()));
    std::vector<RankedRow> ranked;
    std::vector<qsizetype> others;
    ranked.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString &row = rows.at(i);
        const size_t start = rankText.size();
        bool rankedRow = ranks.has_value();
        for (qsizetype k = 0; rankedRow && k < row.size(); ++k) {
            const char16_t c = row.at(k).unicode();
            const int rank = c < 128 ? (*ranks)[c] : -1;
            if (rank < 0)
                rankedRow = false;
            else
                rankText += char(rank);
        }
        if (!rankedRow) {
            rankText.resize(start);
            others.push_back(i);
            continue;
        }
        spans[size_t(i)] = {qsizetype(start), row.size()};
        std::array<quint64, 2> prefix{};
        for (size_t k = 0; k < 16; ++k) {
            const quint64 byte = k < size_t(row.size()) ? quint8(rankText[start + k]) : 0;
            prefix[k / 8] = (prefix[k / 8] << 8) | byte;
        }
        ranked.push_back({prefix, i});
    }

    const std::string_view text(rankText);
    sortOnTwoCores(ranked, [&] {
        return [&](const RankedRow &a, const RankedRow &b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            const auto [aStart, aLength] = spans[size_t(a.row)];
            const auto [bStart, bLength] = spans[size_t(b.row)];
            const int c = text.substr(size_t(aStart), size_t(aLength))
                              .compare(text.substr(size_t(bStart), size_t(bLength)));
            return c < 0 || (c == 0 && a.row < b.row);
        };
    });
    // Equal rows keep their order: ties go by position.
    sortOnTwoCores(others, [&] {
        return [&rows, collator = caseInsensitiveCollator(locale)](qsizetype a, qsizetype b) {
            const int c = collator.compare(rows.at(a), rows.at(b));
            return c < 0 || (c == 0 && a < b);
        };
    });

    std::vector<qsizetype> order;
    order.reserve(size_t(rows.size()));
    auto next = ranked.begin();
    auto other = others.begin();
    while (next != ranked.end() && other != others.end()) {
        const int c = collator.compare(rows.at(other[0]), rows.at(next->row));
        if (c < 0 || (c == 0 && *other < next->row))
            order.push_back(*other++);
        else
            order.push_back((next++)->row);
    }
    for (; next != ranked.end(); ++next)
        order.push_back(next->row);
    order.insert(order.end(), other, others.end());
    return order;
}

} // namespace

QList<qsizetype> sortOrder(const QStringList &rows, const QLocale &locale)
{
    const std::vector<qsizetype> order = sortedOrder(rows, locale);
    return QList<qsizetype>(order.begin(), order.end());
}

void sortRows(QStringList &rows, const QLocale &locale)
{
    const QList<qsizetype> order = sortOrder(rows, locale);
    QStringList sorted;
    sorted.reserve(rows.size());
    for (const qsizetype from : order)
        sorted.append(rows.at(from));
    rows = std::move(sorted);
}

void sortAddresses(RowList &addresses, const QLocale &locale)
{
    if (addresses.isEmpty())
        return;
    addresses.reorder(sortOrder(addresses.rows(), locale));
}

ListFileCommands::ListFileCommands(SearchState &state, FileChooser &chooser, Prompter &prompter,
                                   QObject *parent)
    : QObject(parent), m_state(state), m_chooser(chooser), m_prompter(prompter)
{}

ListFileCommands::Outcome ListFileCommands::saveAddressList()
{
    return saveAddressList(std::nullopt);
}

ListFileCommands::Outcome ListFileCommands::saveAddressList(const QStringList &addresses)
{
    return saveAddressList(std::optional<QStringList>(addresses));
}

ListFileCommands::Outcome ListFileCommands::saveAddressList(const std::optional<QStringList> &some)
{
    if (some ? some->isEmpty() : m_state.addresses().isEmpty()) {
        m_prompter.message(Messages::tr("没有可供导出的电子邮件地址！"));
        return Outcome::NothingToWrite;
    }
    FileChoice choice =
        addressFileChoice(Messages::tr("邮件列表.txt"), m_state.settings().lastFolder());
    if (!m_chooser.show(choice))
        return Outcome::Cancelled;
    // The CSV table when its filter was chosen or the name says so; the text list otherwise,
    // its name extended as ever.
    const bool csv = choice.filterIndex == CsvFilterIndex ||
                     choice.fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    QString path = choice.fileName;
    if (!csv)
        path = withTxtExtension(path);
    else if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        path += QLatin1String(".csv");
    m_state.settings().setLastFolder(chosenFolder(path));
    QString error;
    const ExportFormat format = csv ? ExportFormat::Csv : ExportFormat::Text;
    const bool marked = m_marking.shown || m_marking.marks;
    const bool written =
        some || marked ? writeAddressFile(path, m_state, some ? *some : m_state.addresses().rows(),
                                          format, &error, m_marking)
                       : writeAddressFile(path, m_state, format, &error);
    if (!written) {
        qWarning().noquote() << error;
        emit writeFailed(error);
        return Outcome::Failed;
    }
    return Outcome::Written;
}

ListFileCommands::Outcome ListFileCommands::exportUrlList()
{
    return writeChosen(m_state.visited(), Messages::tr("没有可供导出的网址！"),
                       Messages::tr("网址列表.txt"));
}

void ListFileCommands::sortAddressList()
{
    sortAddresses(m_state.addresses());
}

ListFileCommands::Outcome ListFileCommands::writeChosen(const RowList &list,
                                                        const QString &emptyText,
                                                        const QString &proposedName)
{
    if (list.isEmpty()) {
        m_prompter.message(emptyText);
        return Outcome::NothingToWrite;
    }
    FileChoice choice =
        listFileChoice(FileChoice::Save, proposedName, m_state.settings().lastFolder());
    if (!m_chooser.show(choice))
        return Outcome::Cancelled;
    // The dialog asked about the name as typed; the extended name is replaced without asking.
    const QString path = withTxtExtension(choice.fileName);
    m_state.settings().setLastFolder(chosenFolder(path));
    QString error;
    if (!writeListFile(path, list, &error)) {
        qWarning().noquote() << error;
        emit writeFailed(error);
        return Outcome::Failed;
    }
    return Outcome::Written;
}

} // namespace trawl
