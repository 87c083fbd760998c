#pragma once

#include <QString>

namespace trawl::ui {

// The HTML manual: the installed one, found relative to this program's folder so that a
// staged or moved install finds it too, else the source tree's for runs from the build tree;
// empty when neither exists. In English the English manual beside it, where there is one.
QString helpManualPath(bool english = false);

} // namespace trawl::ui
