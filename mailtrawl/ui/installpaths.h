#pragma once

#include <QString>

namespace trawl::ui {

// The HTML manual: the installed one, found relative to this program's folder so that a
// staged or moved install finds it too, else the source tree's for runs from the build tree;
// empty when neither exists.
QString helpManualPath();

} // namespace trawl::ui
