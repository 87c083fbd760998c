// The window's half of mailtrawl, loaded by main() only when the window is asked for. Linked
// into the program, Qt Widgets and Gui and the forty-odd libraries beneath them were
// mapped and relocated before main() on every run, which cost a command-line crawl of one
// page more than its fetch.

#include "mailtrawl/ui/windowapp.h"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int trawl_window_main(int argc, char *argv[])
{
    if (!trawl::ui::displayAvailable()) {
        std::fputs("mailtrawl: no display for the window (DISPLAY and WAYLAND_DISPLAY are unset); "
                   "without it use --scan, --crawl, --keyword, --continue, --import, --save or "
                   "--export (see mailtrawl --help)\n",
                   stderr);
        return 2;
    }
    return trawl::ui::runWindow(argc, argv);
}
