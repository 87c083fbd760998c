#include "mailtrawl/ui/bravesettings.h"

#include "mailtrawl/ui/skinwidgets.h"
#include "mailtrawl/ui/uitexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace trawl::ui {

namespace {

constexpr std::array<Service, ServiceCount> BoxOrder{Service::Google, Service::Baidu,
                                                     Service::MetaSearch, Service::Brave};

QString boxCaption(Service service)
{
    switch (service) {
    case Service::Google:
        return QStringLiteral("Google");
    case Service::Baidu:
        return texts().brave.baidu;
    case Service::MetaSearch:
        return QStringLiteral("SearXNG");
    case Service::Brave:
        return QStringLiteral("Brave");
    }
    return {};
}

} // namespace

BraveSettingsGroup::BraveSettingsGroup(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("braveSettings"));
    const UiTexts::Brave &t = texts().brave;
    const int width = parent ? parent->width() - 32 : 428;
    resize(width, Height);
    setStyleSheet(QStringLiteral("QLabel#braveTestResult[good=\"true\"] { color: #1e7a46; }"
                                 "QLabel#braveTestResult[good=\"false\"] { color: #c0392b; }"));

    auto *caption = new QLabel(t.keyCaption + QStringLiteral("："), this);
    caption->setGeometry(0, 0, width, 18);
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("braveKey"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(t.keyName);
    m_key->setGeometry(0, 22, width - 84, 24);
    m_test = new QPushButton(t.test, this);
    m_test->setObjectName(QStringLiteral("testBraveKey"));
    m_test->setGeometry(width - 76, 22, 76, 24);
    m_test->setCursor(Qt::PointingHandCursor);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("braveTestResult"));
    m_result->setGeometry(0, 50, width, 16);

    auto *note = new QLabel(t.note, this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("QLabel { color: #566a88; }"));
    note->setGeometry(0, 68, width, 40);

    auto *sourcesCaption = new QLabel(t.sourcesCaption, this);
    sourcesCaption->setGeometry(0, 114, 112, 18);
    int x = sourcesCaption->x() + 112;
    for (const Service service : BoxOrder) {
        auto *box = new QCheckBox(boxCaption(service), this);
        box->setObjectName(QStringLiteral("source_") + serviceKey(service));
        const int boxWidth = 28 + box->fontMetrics().horizontalAdvance(box->text());
        box->setGeometry(x, 113, boxWidth, 20);
        useSkinCheckBox(box);
        x += boxWidth + 12;
        m_sources[size_t(service)] = box;
    }

    connect(m_test, &QPushButton::clicked, this, &BraveSettingsGroup::test);
}

void BraveSettingsGroup::setKey(const QString &key)
{
    m_key->setText(key);
}

QString BraveSettingsGroup::key() const
{
    return m_key->text().trimmed();
}

void BraveSettingsGroup::setSources(const QList<Service> &sources)
{
    for (const Service service : BoxOrder)
        m_sources[size_t(service)]->setChecked(sources.contains(service));
}

QList<Service> BraveSettingsGroup::sources() const
{
    QList<Service> chosen;
    for (const Service service : BoxOrder) {
        if (m_sources[size_t(service)]->isChecked())
            chosen << service;
    }
    return chosen;
}

void BraveSettingsGroup::setOthersAsked(bool asked)
{
    m_sources[size_t(Service::Google)]->setChecked(asked);
    m_sources[size_t(Service::Baidu)]->setChecked(asked);
    // The meta-search service alone is asked in their place.
    if (!asked)
        m_sources[size_t(Service::MetaSearch)]->setChecked(true);
}

void BraveSettingsGroup::test()
{
    if (key().isEmpty()) {
        showCheckResult(texts().brave.noKey, false);
        return;
    }
    m_test->setEnabled(false);
    showCheckResult(texts().brave.testing, true);
    emit checkKeyClicked(key());
}

void BraveSettingsGroup::showCheckResult(const QString &text, bool good)
{
    if (text != texts().brave.testing)
        m_test->setEnabled(true);
    m_result->setProperty("good", good);
    m_result->setText(text);
    m_result->style()->unpolish(m_result);
    m_result->style()->polish(m_result);
}

} // namespace trawl::ui
