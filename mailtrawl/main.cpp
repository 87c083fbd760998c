#include "common/buildinfo.h"
#include "mailtrawl/headless/headless.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char *WindowModuleName = "mailtrawl-window.so";
// Its exit status when the window cannot be loaded at all (EX_SOFTWARE).
constexpr int NoWindowModule = 70;

// Beside this program in the build tree, else where the install put it: relative to this
// program first, which holds after a DESTDIR staging or a moved prefix, then the configured
// place.
std::string findWindowModule()
{
    std::error_code error;
    const std::filesystem::path programDir =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::filesystem::path candidates[] = {
        programDir / WindowModuleName,
        programDir / TRAWL_WINDOW_RELATIVE_DIR / WindowModuleName,
        std::filesystem::path(TRAWL_WINDOW_DIR) / WindowModuleName,
    };
    for (const std::filesystem::path &candidate : candidates) {
        if (!programDir.empty() || candidate.is_absolute()) {
            if (std::filesystem::is_regular_file(candidate, error))
                return candidate.lexically_normal().string();
        }
    }
    return {};
}

int runWindowModule(int argc, char *argv[])
{
    const std::string path = findWindowModule();
    if (path.empty()) {
        std::fprintf(stderr, "mailtrawl: the window is not installed (%s not found)\n",
                     WindowModuleName);
        return NoWindowModule;
    }
    // Never closed: Qt's objects of the window live until the program ends.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = int (*)(int, char **);
    const auto entry =
        module ? reinterpret_cast<Entry>(dlsym(module, "trawl_window_main")) : nullptr;
    if (!entry) {
        const char *why = dlerror();
        std::fprintf(stderr, "mailtrawl: cannot load the window: %s\n", why ? why : path.c_str());
        return NoWindowModule;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    // A write past the file size limit fails with EFBIG and is told like any failed write,
    // instead of ending the program without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    // Decided before any application object exists: the command line needs no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (trawl::wantsHeadless(arguments)) {
        // No window shares the loop, so Qt's own poll loop will do: it takes a socket in and
        // out of the watch list for less than GLib's, and a crawl does that several times a page.
        qputenv("QT_NO_GLIB", "1");
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("mailtrawl"));
        QCoreApplication::setOrganizationName(QString::fromLatin1(trawl::build::product));
        QCoreApplication::setApplicationVersion(QString::fromLatin1(trawl::build::version));
        return trawl::runHeadless(QCoreApplication::arguments());
    }
    return runWindowModule(argc, argv);
}
