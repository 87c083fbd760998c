// The state file reader on any bytes: what it restores must be a state the window can hold,
// and writing that state and reading it back must give the same file again.
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/statefile.h"
#include "mailtrawl/search/querybuilder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The same folder goes into each read below, so a difference between two written texts cannot come
// from the folder passed in.
const QString ProgramDir = QStringLiteral("/opt/trawlmark");

// Prints the state as it was written, not the raw input, and aborts so that the fuzzer records the
// input. The text is printed up to its first null byte, where %s ends.
[[noreturn]] void fail(const char *what, const QByteArray &text)
{
    std::fprintf(stderr, "%s\n--- file as written ---\n%s\n", what, text.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    trawl::SearchState state;
    trawl::readStateText(input, state, ProgramDir);
    const QByteArray written = trawl::stateFileText(state);

    const trawl::Settings &settings = state.settings();
    if (settings.languageIndex() < -1 ||
        settings.languageIndex() >= trawl::languageEntries().size())
        fail("language index the selector does not have", written);
    if (settings.countryIndex() < -1 || settings.countryIndex() >= trawl::countryEntries().size())
        fail("country index the selector does not have", written);
    if (!trawl::Settings::validTimeout(settings.timeoutSeconds()) ||
        !trawl::Settings::validDepth(settings.depth()) ||
        !trawl::Settings::validParallel(settings.parallelFetches()))
        fail("a selector holds a value it may not", written);
    if (settings.lastFolder().isEmpty())
        fail("no folder for the file dialogs", written);
    if (settings.urlPageShown() != state.saved.directed)
        fail("start-URL page differs from the saved mode", written);
    if (state.saved.mainPosition && *state.saved.mainPosition < 0)
        fail("a saved position below 0 stands for none", written);
    // A row kept as "end" would end its list when read back.
    for (const trawl::RowList *list : {&state.pending(), &state.visited()}) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            const std::optional<int> depth = list->depthAt(i);
            const QString kept = depth ? list->at(i) + QString::number(*depth) : list->at(i);
            if (kept == QStringLiteral("end"))
                fail("a list holds a row reading end", written);
            if (depth && (!state.saved.directed || *depth < 0 || *depth > 9))
                fail("a row read with a depth it cannot have", written);
        }
    }
    if (state.addresses().contains(QStringLiteral("end")))
        fail("a list holds a row reading end", written);
    const qsizetype rows =
        state.pending().size() + state.visited().size() + state.addresses().size();
    if (written.count("\r\n") != 29 + rows || !written.endsWith("\r\n"))
        fail("written file is not 25 values, the lists, three ends and the folder", written);

    // What this program writes is never taken for a damaged file.
    trawl::SearchState again;
    if (trawl::readStateText(written, again, ProgramDir) != trawl::StateShape::Whole)
        fail("a file as written is read as damaged", written);
    if (trawl::stateFileText(again) != written)
        fail("reading the written file back changed it", written);

    // A snapshot is written while its lists change: it must still write what they held.
    const trawl::StateSnapshot snapshot = trawl::takeStateSnapshot(again);
    again.pending().removeFirst();
    again.visited().append(QStringLiteral("http://later.example/"));
    again.addresses().clear();
    trawl::readStateText(input, again, ProgramDir);
    if (trawl::stateFileText(snapshot) != written)
        fail("a snapshot changed with the lists it was taken from", written);
    return 0;
}
