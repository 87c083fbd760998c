/*
 * Pins down which URLs a pair of pattern lists lets through. set() takes the include patterns and
 * then the exclude patterns, and allows() judges one whole URL against both. A refused set()
 * leaves the earlier lists in force.
 */
#include "mailtrawl/engine/urlpatterns.h"

#include <gtest/gtest.h>

using trawl::UrlPatterns;

TEST(UrlPatterns, ShellPatternsMatchTheWholeUrl)
{
    // "?" stands for exactly one character, so "b" fits and "bb" does not. In "*?id=1" it meets
    // the question mark of the URL itself, while "*" takes everything before it.
    const struct
    {
        const char *pattern;
        const char *url;
        bool matches;
    } cases[] = {
        // "*" crosses "/", unlike a file path's wildcard.
        {"*/contact*", "http://a.example/about/contact.html", true},
        {"*/contact*", "http://a.example/about.html", false},
        // The whole URL: a pattern without "*" is the URL itself.
        {"http://a.example/", "http://a.example/", true},
        {"http://a.example/", "http://a.example/x", false},
        {"a.example", "http://a.example/", false},
        {"http://?.example/*", "http://b.example/p", true},
        {"http://?.example/*", "http://bb.example/p", false},
        {"*.pdf", "http://a.example/f.PDF", false}, // letter case counts
        {"*/p[0-9].html", "http://a.example/p7.html", true},
        {"*/p[!0-9].html", "http://a.example/p7.html", false},
        {"*/p[!0-9].html", "http://a.example/px.html", true},
        // Regular-expression characters are plain characters.
        {"*?id=1", "http://a.example/x?id=1", true},
        {"http://a.example/(x)+", "http://a.example/(x)+", true},
        {"http://a.example/.", "http://a.example/x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.url);
        // A new object for each case, with no excludes, so the one include pattern alone decides.
        UrlPatterns patterns;
        ASSERT_TRUE(patterns.set({QString::fromUtf8(c.pattern)}, {}));
        EXPECT_EQ(patterns.allows(QString::fromUtf8(c.url)), c.matches);
    }
}

TEST(UrlPatterns, ExcludeWinsAndNoPatternsAllowAll)
{
    UrlPatterns none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.allows(u"http://anything.example/"));

    UrlPatterns patterns;
    // A URL must match an include and no exclude: the one under /private/ matches the first
    // include and is still turned away, while c.example matches neither include.
    ASSERT_TRUE(patterns.set({"http://a.example/*", "http://b.example/*"}, {"*/private/*"}));
    EXPECT_TRUE(patterns.allows(u"http://a.example/x"));
    EXPECT_TRUE(patterns.allows(u"http://b.example/y"));
    EXPECT_FALSE(patterns.allows(u"http://c.example/x"));
    EXPECT_FALSE(patterns.allows(u"http://a.example/private/x"));

    UrlPatterns excludeOnly;
    // With no includes, whatever no exclude matches gets through.
    ASSERT_TRUE(excludeOnly.set({}, {"*.jpg"}));
    EXPECT_TRUE(excludeOnly.allows(u"http://a.example/x.html"));
    EXPECT_FALSE(excludeOnly.allows(u"http://a.example/x.jpg"));
}

TEST(UrlPatterns, AnUnclosedSetIsRefusedAndChangesNothing)
{
    UrlPatterns patterns;
    ASSERT_TRUE(patterns.set({"*/a*"}, {}));
    QString why;
    EXPECT_FALSE(patterns.set({"*/p[0-9.html"}, {}, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("*/p[0-9.html")));
    EXPECT_TRUE(patterns.allows(u"http://x.example/a"));
    // This tells the old pattern from an emptied list: with no patterns at all, "/b" would be
    // allowed.
    EXPECT_FALSE(patterns.allows(u"http://x.example/b"));
}
