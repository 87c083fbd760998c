// Which front end runs: options never need a display; no options and no display is an error.

#include "headless/runmailtrawl.h"

#include <gtest/gtest.h>

using trawl::test::runMailtrawl;

namespace {

// Starts from the real environment, so everything else the program needs stays. QT_QPA_PLATFORM
// goes as well, since a value such as "offscreen" would let Qt open a window without a display.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

TEST(Display, WindowWithoutDisplaySaysSoInOneLine)
{
    // No arguments at all is what asks for the window.
    const auto result = runMailtrawl({}, {}, withoutDisplay());
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    for (const char *option : {"--scan", "--crawl", "--keyword", "--help"})
        EXPECT_TRUE(result.err.contains(option)) << option;
}

TEST(Display, OptionsRunWithoutDisplay)
{
    // "--scan -" reads the text from standard input, which is the second argument here.
    const auto result = runMailtrawl({QStringLiteral("--scan"), QStringLiteral("-")},
                                     "write to boss@example.com", withoutDisplay());
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QByteArray("boss@example.com\n"));
}
