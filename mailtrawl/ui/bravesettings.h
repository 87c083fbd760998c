#pragma once

#include "mailtrawl/commands/sessiontypes.h"

#include <QList>
#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trawl::ui {

/// The advanced settings' group for the Brave Search API and the choice of services: the key
/// in a password field (shown as dots), a test button, what a key costs, and one box per
/// service a keyword search asks.
class BraveSettingsGroup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BraveSettingsGroup)

public:
    static constexpr int Height = 134;

    explicit BraveSettingsGroup(QWidget *parent = nullptr);

    void setKey(const QString &key);
    QString key() const;
    void setSources(const QList<Service> &sources);
    QList<Service> sources() const;
    // Google and Baidu boxes follow the meta-search service's "only" switch, which checks the
    // meta-search service's box.
    void setOthersAsked(bool asked);

    // The test's answer: what came back, and whether the key works.
    void showCheckResult(const QString &text, bool good);

signals:
    // The test button was clicked with this key; the owner asks the API.
    void checkKeyClicked(const QString &key);

private:
    void test();

    QLineEdit *m_key = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_result = nullptr;
    std::array<QCheckBox *, ServiceCount> m_sources{};
};

} // namespace trawl::ui
