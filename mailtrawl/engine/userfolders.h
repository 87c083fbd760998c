#pragma once

#include <QString>

namespace trawl {

// Each user's files live in folders named by the application ID: the data folder (the state
// file, the search history, results kept when their file could not be written) and the
// settings file. A user of an earlier release, whose files are in folders named "Trawlmark",
// keeps them there for as long as no folder of the new name exists.

// $XDG_DATA_HOME/<application ID>, or $XDG_DATA_HOME/Trawlmark/mailtrawl where only that one
// exists. Not created here; empty when there is no data location.
QString userDataFolder();

// $XDG_CONFIG_HOME/<application ID>/mailtrawl.ini, or $XDG_CONFIG_HOME/Trawlmark/mailtrawl.ini
// where only that one exists. Empty when there is no configuration location.
QString userSettingsFile();

} // namespace trawl
