#include "mailtrawl/ui/language.h"

#include "mailtrawl/commands/sessiontypes.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace trawl::ui {

namespace {

const QString LanguageKey = QStringLiteral("window/language");

bool english = false;

bool install(const QString &file, const QString &folder)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file, folder) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace

QString languageChoiceName(LanguageChoice choice)
{
    switch (choice) {
    case LanguageChoice::Chinese:
        return QStringLiteral("zh");
    case LanguageChoice::English:
        return QStringLiteral("en");
    case LanguageChoice::System:
        break;
    }
    return QStringLiteral("system");
}

LanguageChoice languageChoiceNamed(const QString &name)
{
    if (name == u"zh")
        return LanguageChoice::Chinese;
    if (name == u"en")
        return LanguageChoice::English;
    return LanguageChoice::System;
}

LanguageChoice storedLanguageChoice()
{
    return languageChoiceNamed(userSettings().value(LanguageKey).toString());
}

void storeLanguageChoice(LanguageChoice choice)
{
    userSettings().setValue(LanguageKey, languageChoiceName(choice));
}

bool englishFor(LanguageChoice choice, const QLocale &system)
{
    switch (choice) {
    case LanguageChoice::Chinese:
        return false;
    case LanguageChoice::English:
        return true;
    case LanguageChoice::System:
        break;
    }
    return system.language() != QLocale::Chinese;
}

bool installWindowLanguage()
{
    english = englishFor(storedLanguageChoice(), QLocale::system());
    if (english) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Messages, command-line and window texts share one file.
        install(QStringLiteral("mailtrawl_en"), QStringLiteral(":/i18n"));
    } else {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // Qt's own buttons (OK, Cancel, the file dialog's) in Chinese, where Qt's translations
        // are installed.
        install(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    return english;
}

bool windowSpeaksEnglish()
{
    return english;
}

} // namespace trawl::ui
