#pragma once

#include <QStringList>

namespace trawl {

// True when the arguments ask for work without the window.
bool wantsHeadless(const QStringList &arguments);

// Runs mailtrawl without a window, as the arguments say; returns the exit status.
int runHeadless(const QStringList &arguments);

} // namespace trawl
