#include "mailtrawl/engine/settings.h"

namespace trawl {

const QStringList &Settings::timeoutValues()
{
    static const QStringList values{"10", "20", "30", "40", "50"};
    return values;
}

const QStringList &Settings::depthValues()
{
    static const QStringList values{"1", "3", "5", "7", "9"};
    return values;
}

const QStringList &Settings::parallelValues()
{
    return timeoutValues();
}

Settings::Settings(QObject *parent) : QObject(parent) {}

template<typename T> void Settings::assign(T &field, const T &value, Key key)
{
    if (field == value)
        return;
    field = value;
    emit changed(key);
}

void Settings::setLanguageIndex(int index)
{
    assign(m_language, index, Key::Language);
}

void Settings::setCountryIndex(int index)
{
    assign(m_country, index, Key::Country);
}

void Settings::setFilterPageShown(bool shown)
{
    assign(m_filterPage, shown, Key::FilterPage);
}

void Settings::setUrlPageShown(bool shown)
{
    assign(m_urlPage, shown, Key::UrlPage);
}

void Settings::setKeyword(const QString &text)
{
    assign(m_keyword, text, Key::Keyword);
}

void Settings::setExtraKeyword(const QString &text)
{
    assign(m_extraKeyword, text, Key::ExtraKeyword);
}

void Settings::setStartUrl(const QString &text)
{
    assign(m_startUrl, text, Key::StartUrl);
}

void Settings::setStaySite(int value)
{
    assign(m_staySite, value, Key::StaySite);
}

void Settings::setTimeoutCaption(const QString &caption)
{
    assign(m_timeout, caption, Key::Timeout);
}

void Settings::setDepthCaption(const QString &caption)
{
    m_depthNumber = caption.toInt();
    assign(m_depth, caption, Key::Depth);
}

void Settings::setParallelCaption(const QString &caption)
{
    assign(m_parallel, caption, Key::Parallel);
}

void Settings::setFilterText(int box, const QString &text)
{
    assign(m_filters.at(size_t(box)), text, Key::Filter);
}

void Settings::setLastDir(const QString &dir)
{
    assign(m_lastDir, dir, Key::LastDir);
}

} // namespace trawl
