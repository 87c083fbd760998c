#pragma once

// The system's messages are written in Chinese, the window's language. The command line shows
// them translated (English from translations/mailtrawl_en.ts) unless the locale is Chinese.

#include <QCoreApplication>

namespace trawl {

struct Messages
{
    Q_DECLARE_TR_FUNCTIONS(Messages)
};

} // namespace trawl
