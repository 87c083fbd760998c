#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QTimer;

namespace trawl::ui {

class AddressTableModel;

/// The domains with the most addresses as a bar chart, painted here: a bar per domain, the
/// longest for the domain with the most, its count at its end. Follows the model's counts at
/// most four times a second, so a running search costs it a few sorts of the domains a second.
class DomainChart final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DomainChart)

public:
    static constexpr int MaxBars = 20;
    static constexpr int RefreshMs = 250;

    explicit DomainChart(AddressTableModel &model, QWidget *parent = nullptr);

    // The bars as they are drawn: domain and addresses, the most first (equal counts by name).
    const QList<QPair<QString, int>> &bars() const { return m_bars; }
    // Reads the model's counts now.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AddressTableModel &m_model;
    QTimer *m_refresh;
    QList<QPair<QString, int>> m_bars;
    int m_domains = 0;
};

} // namespace trawl::ui
