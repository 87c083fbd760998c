// The robots.txt parser on any bytes, and the rules it gives asked about paths taken from the
// same bytes: "/robots.txt" is always allowed; a path and its spelling with unreserved bytes
// escaped get the same answer; the product token is matched without regard to case; a group
// for another crawler put in front changes nothing; allowAll and disallowAll answer alike
// for every path.
#include "mailtrawl/engine/robotstxt.h"

#include <QByteArray>
#include <QList>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace trawl::robots;

namespace {

[[noreturn]] void fail(const char *what, QByteArrayView path)
{
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, int(path.size()), path.data());
    std::abort();
}

bool isUnreserved(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

// The same path with every unreserved byte escaped in lower-case hex; escapes already there
// are kept as they are.
QByteArray escapedUnreserved(QByteArrayView path)
{
    static constexpr char digits[] = "0123456789abcdef";
    QByteArray out;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '%' && i + 2 < path.size() &&
            std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            out.append(path.sliced(i, 3));
            i += 2;
        } else if (isUnreserved(c)) {
            out.append('%');
            out.append(digits[(c >> 4) & 0xF]);
            out.append(digits[c & 0xF]);
        } else {
            out.append(c);
        }
    }
    return out;
}

// Paths to ask about: the value of every line, the same with a "/" in front and without its
// last byte, and a few fixed ones.
QList<QByteArray> pathsFrom(QByteArrayView input)
{
    QList<QByteArray> paths{"", "/", "?", "/robots.txt", "/a", "/a?b=c"};
    const QByteArray text = input.toByteArray();
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray value = line.sliced(colon + 1).trimmed();
        paths << value << '/' + value;
        if (!value.isEmpty())
            paths << value.chopped(1);
        if (paths.size() > 64)
            break;
    }
    paths << text.first(std::min<qsizetype>(text.size(), 256));
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const Rules rules = parse(input);
    const Rules upper = parse(input, "TRAWLMARK");
    // In front of a byte order mark, or pushing the end past what is read, a group would
    // change what the input means.
    const bool canPrefix = !input.startsWith("\xEF\xBB\xBF") && input.size() < MaxBodySize / 2;
    const Rules prefixed =
        parse(QByteArray("User-agent: OtherBot\nDisallow: /\nCrawl-delay: 99\n").append(input));

    if (!rules.allows("/robots.txt"))
        fail("/robots.txt disallowed", "/robots.txt");
    if (rules.crawlDelaySeconds && !(*rules.crawlDelaySeconds >= 0))
        fail("negative crawl delay", input);
    if (upper.crawlDelaySeconds != rules.crawlDelaySeconds)
        fail("crawl delay depends on the case of the product token", input);
    if (canPrefix && prefixed.crawlDelaySeconds != rules.crawlDelaySeconds)
        fail("another crawler's group changed the crawl delay", input);

    for (const QByteArray &path : pathsFrom(input)) {
        const bool allowed = rules.allows(path);
        if (rules.allows(escapedUnreserved(path)) != allowed)
            fail("escaping unreserved bytes changed the answer", path);
        if (!path.startsWith('/') && rules.allows('/' + path) != allowed)
            fail("a path without its leading slash is answered differently", path);
        if (upper.allows(path) != allowed)
            fail("the answer depends on the case of the product token", path);
        if (canPrefix && prefixed.allows(path) != allowed)
            fail("another crawler's group changed the answer", path);
        if (!Rules::allowAll().allows(path))
            fail("allowAll disallows", path);
        const bool robotsTxt = path == "/robots.txt" || path == "robots.txt";
        if (!path.contains('%') && Rules::disallowAll().allows(path) != robotsTxt)
            fail("disallowAll answers otherwise than for /robots.txt alone", path);
    }
    return 0;
}
