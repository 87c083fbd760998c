#include "mailtrawl/ui/domainchart.h"

#include "mailtrawl/ui/resultsmodel.h"
#include "mailtrawl/ui/uitexts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace trawl::ui {

namespace {

constexpr int Margin = 14;
constexpr int TitleHeight = 40;
constexpr int BarGap = 6;
constexpr int MaxBarHeight = 20;

const QColor Ink(0x2a, 0x3a, 0x52);
const QColor Muted(0x6b, 0x7a, 0x90);
const QColor Track(0xe9, 0xee, 0xf5);
const QColor BarTop(0x4f, 0x8c, 0xf7);
const QColor BarBottom(0x2f, 0x6f, 0xed);

} // namespace

DomainChart::DomainChart(AddressTableModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_refresh(new QTimer(this))
{
    setObjectName(QStringLiteral("domainChart"));
    setAccessibleName(texts().chartTitle);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(RefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &DomainChart::refresh);
    connect(&model, &AddressTableModel::domainsChanged, this, [this] {
        if (!m_refresh->isActive())
            m_refresh->start();
    });
    refresh();
}

void DomainChart::refresh()
{
    m_refresh->stop();
    const QHash<QString, int> &counts = m_model.domainCounts();
    m_domains = int(counts.size());
    std::vector<QPair<QString, int>> all;
    all.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        all.emplace_back(it.key(), it.value());
    const auto more = [](const QPair<QString, int> &a, const QPair<QString, int> &b) {
        return a.second != b.second ? a.second > b.second : naturalCompare(a.first, b.first) < 0;
    };
    const size_t shown = std::min<size_t>(all.size(), MaxBars);
    std::partial_sort(all.begin(), all.begin() + std::ptrdiff_t(shown), all.end(), more);
    m_bars = QList<QPair<QString, int>>(all.begin(), all.begin() + std::ptrdiff_t(shown));
    update();
}

QSize DomainChart::sizeHint() const
{
    return {320, 420};
}

QSize DomainChart::minimumSizeHint() const
{
    return {220, 200};
}

void DomainChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor(0xd5, 0xdd, 0xe8));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 6, 6);

    QFont titleFont = font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Ink);
    const QRect title(Margin, 8, width() - 2 * Margin, 18);
    painter.drawText(
        title, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(texts().chartTitle, Qt::ElideRight, title.width()));
    painter.setFont(font());
    painter.setPen(Muted);
    const QRect subtitle(Margin, 24, width() - 2 * Margin, 14);
    painter.drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                     texts().chartDomains.arg(m_domains));

    const QRect area(Margin, TitleHeight + 4, width() - 2 * Margin,
                     height() - TitleHeight - 4 - Margin);
    if (m_bars.isEmpty()) {
        painter.drawText(area, Qt::AlignCenter, texts().chartEmpty);
        return;
    }
    // A few domains get thicker bars; twenty fill the card.
    const int rows = std::max(int(m_bars.size()), 12);
    const int barHeight = std::clamp((area.height() - (rows - 1) * BarGap) / rows, 8, MaxBarHeight);
    const QFontMetrics metrics = painter.fontMetrics();
    // The names take what the longest needs, up to 55 % of the width; the counts what the
    // largest needs.
    int longest = 0;
    for (const auto &bar : m_bars)
        longest = std::max(longest, metrics.horizontalAdvance(bar.first));
    const int labelWidth = std::min(longest, area.width() * 55 / 100);
    const int countWidth = metrics.horizontalAdvance(QString::number(m_bars.first().second)) + 6;
    const int barLeft = area.left() + labelWidth + 6;
    const int barRoom = std::max(10, area.right() - countWidth - barLeft);
    const double most = m_bars.first().second;
    int y = area.top();
    for (const auto &[domain, count] : m_bars) {
        const QRect label(area.left(), y, labelWidth, barHeight);
        painter.setPen(Ink);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(domain, Qt::ElideMiddle, labelWidth));
        const QRectF track(barLeft, y + 2, barRoom, barHeight - 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Track);
        painter.drawRoundedRect(track, 3, 3);
        const QRectF bar(barLeft, y + 2, std::max(3.0, barRoom * (count / most)), barHeight - 4);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, BarTop);
        fill.setColorAt(1, BarBottom);
        painter.setBrush(fill);
        painter.drawRoundedRect(bar, 3, 3);
        painter.setPen(Ink);
        painter.drawText(QRectF(bar.right() + 4, y, countWidth + 4, barHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
        y += barHeight + BarGap;
    }
}

} // namespace trawl::ui
