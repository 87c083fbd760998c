#pragma once

// The values a front end exchanges with its session, and the pure helpers of the layers below
// that a front end uses as they stand (texts of failures, page character sets, list files, the
// state file's place and lock, the meta-search service, the filter boxes, writing a file whole).
// Nothing here holds a search.

#include "common/fetchoutcome.h"
#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/addressfilter.h"
#include "mailtrawl/engine/counter.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/filechooser.h"
#include "mailtrawl/engine/messages.h"
#include "mailtrawl/engine/pagecharset.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/provenance.h"
#include "mailtrawl/engine/rowlist.h"
#include "mailtrawl/engine/settings.h"
#include "mailtrawl/results/listfile.h"
#include "mailtrawl/results/statefile.h"
#include "mailtrawl/results/textfile.h"
#include "mailtrawl/search/bravesearch.h"
#include "mailtrawl/search/metasearch.h"
#include "mailtrawl/search/refusal.h"
#include "mailtrawl/search/sourcechoice.h"

#include <QString>

#include <array>

namespace trawl {

// The nine counters at one moment: each one's number (0 while it has none; the elapsed time in
// seconds, the two clock times 0) and the text it shows ("" while it has none).
struct Counters
{
    std::array<qint64, CounterCount> values{};
    std::array<QString, CounterCount> texts;

    qint64 value(Counter counter) const { return values[size_t(counter)]; }
    const QString &text(Counter counter) const { return texts[size_t(counter)]; }
};

} // namespace trawl
