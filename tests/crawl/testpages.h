#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

namespace trawl::test {

// A page of a test site: one address, and links to the given URLs.
inline std::string sitePage(const std::string &address, const std::vector<std::string> &links = {})
{
    std::string body = "<html><meta charset=\"utf-8\"><p>" + address + "</p>";
    for (const auto &link : links)
        body += "<a href=\"" + link + "\">x</a>";
    return body + "</html>";
}

// Runs the event loop until done() holds or the real-time bound passes.
inline bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

} // namespace trawl::test
