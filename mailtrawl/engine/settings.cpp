#include "mailtrawl/engine/settings.h"

namespace trawl {

namespace {

// toInt() gives 0 on failure as well as for "0", so the flag decides between a number and none.
// Surrounding spaces are dropped: " 20 " reads as 20, while "20 s" reads as none.
std::optional<int> numberOf(const QString &caption)
{
    bool ok = false;
    const int value = caption.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

const std::array<int, 5> &Settings::timeoutMarks()
{
    static constexpr std::array<int, 5> marks{10, 20, 30, 40, 50};
    return marks;
}

const std::array<int, 9> &Settings::depthMarks()
{
    static constexpr std::array<int, 9> marks{1, 2, 3, 4, 5, 6, 7, 8, 9};
    return marks;
}

const std::array<int, 5> &Settings::parallelMarks()
{
    static constexpr std::array<int, 5> marks{10, 20, 30, 40, 50};
    return marks;
}

QString Settings::timeoutCaption(int seconds)
{
    return QString::number(seconds);
}

QString Settings::depthCaption(int depth)
{
    return QString::number(depth);
}

QString Settings::parallelCaption(int fetches)
{
    return QString::number(fetches);
}

// A caption need not be one of the marks: "25" is accepted, while "60" parses but lies above
// MaxTimeout and gives none.
std::optional<int> Settings::timeoutOfCaption(const QString &caption)
{
    const auto seconds = numberOf(caption);
    return seconds && validTimeout(*seconds) ? seconds : std::nullopt;
}

std::optional<int> Settings::depthOfCaption(const QString &caption)
{
    const auto depth = numberOf(caption);
    return depth && validDepth(*depth) ? depth : std::nullopt;
}

// The range is wider than the marks, so "1" and "64" are accepted although the marks run from 10
// to 50.
std::optional<int> Settings::parallelOfCaption(const QString &caption)
{
    const auto fetches = numberOf(caption);
    return fetches && validParallel(*fetches) ? fetches : std::nullopt;
}

QStringList Settings::timeoutMarkCaptions()
{
    QStringList captions;
    for (int seconds : timeoutMarks())
        captions.append(timeoutCaption(seconds));
    return captions;
}

QStringList Settings::depthMarkCaptions()
{
    QStringList captions;
    for (int depth : depthMarks())
        captions.append(depthCaption(depth));
    return captions;
}

QStringList Settings::parallelMarkCaptions()
{
    QStringList captions;
    for (int fetches : parallelMarks())
        captions.append(parallelCaption(fetches));
    return captions;
}

Settings::Settings(QObject *parent) : QObject(parent) {}

// The field is written before the signal goes out, so a directly connected slot already reads the
// new value. Setting an equal value is silent, which also ends a loop in which a view writes back
// what it was just told.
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

void Settings::setStaySite(bool stay)
{
    assign(m_staySite, stay, Key::StaySite);
}

// True means the value is allowed, even if it was already set and no signal went out.
bool Settings::setTimeoutSeconds(int seconds)
{
    if (!validTimeout(seconds))
        return false;
    assign(m_timeout, seconds, Key::Timeout);
    return true;
}

bool Settings::setDepth(int depth)
{
    if (!validDepth(depth))
        return false;
    assign(m_depth, depth, Key::Depth);
    return true;
}

bool Settings::setParallelFetches(int fetches)
{
    if (!validParallel(fetches))
        return false;
    assign(m_parallel, fetches, Key::Parallel);
    return true;
}

bool Settings::setPerSiteLimit(int fetches)
{
    if (fetches < MinPerSite || fetches > MaxPerSite)
        return false;
    // Stored without assign(): Key has no entry for this limit, so a change is not signalled.
    m_perSite = fetches;
    return true;
}

bool Settings::setPageLimitMiB(int mib)
{
    if (mib < MinPageLimitMiB || mib > MaxPageLimitMiB)
        return false;
    m_pageLimitMiB = mib;
    return true;
}

bool Settings::setMaxPagesPerSite(int pages)
{
    if (pages < 0 || pages > MaxPagesPerSite)
        return false;
    m_maxPagesPerSite = pages;
    return true;
}

// The box runs from 0 to 3; at() throws for anything else, a negative number included, since it
// becomes a huge size_t. All four boxes share one key, so a listener must reread them all.
void Settings::setFilterText(int box, const QString &text)
{
    assign(m_filters.at(size_t(box)), text, Key::Filter);
}

void Settings::setLastFolder(const QString &dir)
{
    assign(m_lastFolder, dir, Key::LastFolder);
}

void Settings::resetToDefaults()
{
    // A new object holds the initial values from the class definition, so the defaults stand in
    // one place. Copying them through the setters signals just the settings that differ. The
    // per-site limit and the robots and history switches keep their values.
    const Settings fresh;
    setLanguageIndex(fresh.languageIndex());
    setCountryIndex(fresh.countryIndex());
    setFilterPageShown(fresh.filterPageShown());
    setUrlPageShown(fresh.urlPageShown());
    setKeyword(fresh.keyword());
    setExtraKeyword(fresh.extraKeyword());
    setStartUrl(fresh.startUrl());
    setStaySite(fresh.staySite());
    setTimeoutSeconds(fresh.timeoutSeconds());
    setDepth(fresh.depth());
    setParallelFetches(fresh.parallelFetches());
    for (int box = 0; box < 4; ++box)
        setFilterText(box, fresh.filterText(box));
    setLastFolder(fresh.lastFolder());
}

} // namespace trawl
