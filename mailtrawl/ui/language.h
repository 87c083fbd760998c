#pragma once

#include <QLocale>
#include <QString>

namespace trawl::ui {

// The language the user chose for the window in the advanced settings. It takes effect at the
// next start: the window's texts are read once, after the translation is installed.
enum class LanguageChoice { System, Chinese, English };

LanguageChoice storedLanguageChoice();
void storeLanguageChoice(LanguageChoice choice);
// The key the choice is stored under in the settings file, and its values.
QString languageChoiceName(LanguageChoice choice);
LanguageChoice languageChoiceNamed(const QString &name);

// Whether the window speaks English for a choice: System follows the locale (Chinese for any
// Chinese locale, English for every other).
bool englishFor(LanguageChoice choice, const QLocale &system);

// Installs the translations of the stored choice under the system's locale: the program's own
// English, or Qt's Chinese for its standard buttons and dialogs. Called once, after the
// application object exists and before the first texts(); returns whether the window speaks
// English.
bool installWindowLanguage();
// What installWindowLanguage() decided; false before it ran.
bool windowSpeaksEnglish();

} // namespace trawl::ui
