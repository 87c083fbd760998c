#pragma once

#include "mailtrawl/commands/sessiontypes.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trawl::ui {

/// The advanced settings (高级设置): the meta-search service, whether it is the only source, and
/// whether the crawl ignores robots.txt. They live in the user's configuration folder, not in
/// the state file. The test button asks the service once, through a page job like a search
/// does, and says what came back.
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(const MetaSearchConfig &config, bool ignoreRobots, PageJobFactory newJob,
                   QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // What the user set; meaningful once the dialog was accepted.
    MetaSearchConfig config() const;
    bool ignoreRobots() const;

    // The test's verdict on an answer (for the test button, and its tests).
    static QString verdict(const FetchOutcome &outcome, const QByteArray &page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void testService();
    void showTestResult(const QString &text, bool good);

    PageJobFactory m_newJob;
    std::unique_ptr<PageJob> m_testJob;
    QLineEdit *m_url = nullptr;
    QCheckBox *m_only = nullptr;
    QCheckBox *m_ignoreRobots = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_result = nullptr;
};

} // namespace trawl::ui
