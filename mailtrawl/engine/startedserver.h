#pragma once

// Plain types only: mailtrawl's main() fills this before any Qt library is loaded.

namespace trawl {

/// A pagepull that main() started before loading the rest of the program, so that its own
/// start-up (its libraries, then libcurl's) runs beside ours instead of after it. The first
/// PagePullLink that would start the same program with the same arguments takes it over.
struct StartedServer
{
    int pid = 0;
    int toServer = -1;   // its standard input; ours to write
    int fromServer = -1; // its standard output; ours to read
    const char *executable = nullptr;
    const char *const *arguments = nullptr; // argumentCount of them, without the program
    int argumentCount = 0;
};

} // namespace trawl
