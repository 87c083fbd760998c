// mailtrawl itself links no Qt: it picks the command line or the window, loads that half of
// the program as a module, and for a search first starts the fetch server pagepull, whose
// start-up then runs beside the loading of ours. Linked in, Qt and the libraries beneath it
// were mapped and relocated before main(), and only then could pagepull begin.

#include "mailtrawl/engine/startedserver.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr const char *CliModuleName = "mailtrawl-cli.so";
constexpr const char *WindowModuleName = "mailtrawl-window.so";
constexpr const char *ServerName = "pagepull";
// Its exit status when a half of the program cannot be loaded at all (EX_SOFTWARE).
constexpr int NoModule = 70;

fs::path programDir()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

// Beside this program in the build tree, else where the install put it: relative to this
// program first, which holds after a DESTDIR staging or a moved prefix, then the configured
// place. pagepull lies there too.
std::string findBesideOrInstalled(const char *name)
{
    const fs::path dir = programDir();
    std::error_code error;
    const fs::path candidates[] = {
        dir.empty() ? fs::path() : dir / name,
        dir.empty() ? fs::path() : dir / TRAWL_MODULE_RELATIVE_DIR / name,
        fs::path(TRAWL_MODULE_DIR) / name,
    };
    for (const fs::path &candidate : candidates) {
        if (!candidate.empty() && fs::is_regular_file(candidate, error))
            return candidate.lexically_normal().string();
    }
    return {};
}

template<typename Entry> Entry loadEntry(const char *moduleName, const char *entryName)
{
    const std::string path = findBesideOrInstalled(moduleName);
    if (path.empty()) {
        std::fprintf(stderr, "mailtrawl: %s is not installed\n", moduleName);
        return nullptr;
    }
    // Never closed: Qt's objects live until the program ends.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<Entry>(dlsym(module, entryName)) : nullptr;
    if (!entry) {
        const char *why = dlerror();
        std::fprintf(stderr, "mailtrawl: cannot load %s: %s\n", moduleName,
                     why ? why : path.c_str());
    }
    return entry;
}

// Whether pagepull will take the file as a certificate authority; when it would not, the
// session says why, and a pagepull started ahead would only say it a second time.
bool holdsCertificate(const fs::path &file)
{
    std::FILE *input = std::fopen(file.c_str(), "rb");
    if (!input)
        return false;
    std::string text;
    char buffer[64 * 1024];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, input)) > 0;)
        text.append(buffer, got);
    std::fclose(input);
    return text.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

// The option's value, for "--name value" and "--name=value"; advances i past it.
bool optionValue(int argc, char *argv[], int &i, std::string_view name, std::string &value)
{
    const std::string_view argument = argv[i];
    if (argument == name && i + 1 < argc) {
        value = argv[++i];
        return true;
    }
    if (argument.size() > name.size() && argument.substr(0, name.size()) == name &&
        argument[name.size()] == '=') {
        value = argument.substr(name.size() + 1);
        return true;
    }
    return false;
}

// The pagepull arguments the session will ask for: each --extra-ca as an absolute path, then
// no start delay (PagePullLink's own). Empty when no search that fetches is asked for; a guess
// that proves wrong costs a pagepull that is told to end.
bool serverArguments(int argc, char *argv[], std::vector<std::string> &arguments)
{
    bool search = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::string value;
        if (argument == "--help" || argument == "-h" || argument == "--help-all" ||
            argument == "--version" || argument == "-v")
            return false;
        if (optionValue(argc, argv, i, "--extra-ca", value)) {
            std::error_code error;
            fs::path file(value);
            if (file.is_relative())
                file = fs::current_path(error) / file;
            if (!holdsCertificate(file))
                return false;
            arguments.push_back("--extra-ca");
            arguments.push_back(file.lexically_normal().string());
            continue;
        }
        if (optionValue(argc, argv, i, "--crawl", value) ||
            optionValue(argc, argv, i, "--keyword", value) || argument == "--continue")
            search = true;
    }
    arguments.push_back("--start-delay");
    arguments.push_back("0");
    return search;
}

// Starts pagepull on two pipes, as PagePullLink would; false, with nothing started, on any
// failure, and the link starts its own later.
bool startServer(const std::string &executable, const std::vector<std::string> &arguments,
                 trawl::StartedServer &server)
{
    int toServer[2];
    int fromServer[2];
    if (::pipe2(toServer, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(fromServer, O_CLOEXEC) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        return false;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(executable.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toServer[0]);
    ::close(fromServer[1]);
    if (failed != 0) {
        ::close(toServer[1]);
        ::close(fromServer[0]);
        return false;
    }
    server.pid = pid;
    server.toServer = toServer[1];
    server.fromServer = fromServer[0];
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // A write past the file size limit fails with EFBIG and is told like any failed write,
    // instead of ending the program without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    // Decided before any application object exists: the command line needs no display.
    if (argc > 1) {
        trawl::StartedServer server;
        std::vector<std::string> arguments;
        std::vector<const char *> argumentPointers;
        const std::string executable =
            serverArguments(argc, argv, arguments) ? findBesideOrInstalled(ServerName) : "";
        if (!executable.empty() && startServer(executable, arguments, server)) {
            for (const std::string &argument : arguments)
                argumentPointers.push_back(argument.c_str());
            server.executable = executable.c_str();
            server.arguments = argumentPointers.data();
            server.argumentCount = int(argumentPointers.size());
        }
        using CliEntry = int (*)(int, char **, const trawl::StartedServer *);
        const auto entry = loadEntry<CliEntry>(CliModuleName, "trawl_cli_main");
        return entry ? entry(argc, argv, &server) : NoModule;
    }
    using WindowEntry = int (*)(int, char **);
    const auto entry = loadEntry<WindowEntry>(WindowModuleName, "trawl_window_main");
    return entry ? entry(argc, argv) : NoModule;
}
