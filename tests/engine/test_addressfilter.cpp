#include "mailtrawl/engine/addressfilter.h"
#include "mailtrawl/engine/searchstate.h"

#include <gtest/gtest.h>

#include <array>

using namespace trawl;

namespace {

struct FilterCase
{
    std::array<const char *, 4> boxes; // only domains, not domains, only names, not names
    const char *address;
    bool accepted;
};

// Box numbers 0 to 3 double as array indices and as the filter's own box ids, so the order in
// FilterCase::boxes has to stay that of the ids. Reading the literals as UTF-8 lets the same
// helper serve the non-ASCII table.
AddressFilter filterWith(const std::array<const char *, 4> &boxes)
{
    AddressFilter filter;
    for (int box = 0; box < 4; ++box)
        filter.setText(box, QString::fromUtf8(boxes[size_t(box)]));
    return filter;
}

} // namespace

TEST(AddressFilter, FourBoxes)
{
    const FilterCase cases[] = {
        // empty boxes let everything through
        {{"", "", "", ""}, "a@b.com", true},
        {{"", "", "", ""}, "", true},
        // a box of spaces has no token: the inclusive filter passes nothing
        {{"   ", "", "", ""}, "a@b.com", false},
        {{"", "   ", "", ""}, "a@b.com", true},
        {{"", "", " ", ""}, "a@b.com", false},
        {{"", "", "", " "}, "a@b.com", true},
        // endings compare with no "@" or "." boundary; the domain's letter case aside
        {{"s1.com s2.com", "", "", ""}, "x@s2.com", true},
        {{"s1.com s2.com", "", "", ""}, "x@S2.COM", true},
        {{"S2.Com", "", "", ""}, "x@s2.com", true},
        {{"acmetools.co.uk", "", "", ""}, "Support@AcmeTools.co.uk", true},
        {{"", "AcmeTools.co.uk", "", ""}, "support@acmetools.CO.UK", false},
        {{"", "spam.com", "", ""}, "x@SPAM.com", false},
        // a token that reaches into the local part compares that part exactly
        {{"Bob@b.com", "", "", ""}, "Bob@B.COM", true},
        {{"Bob@b.com", "", "", ""}, "bob@b.com", false},
        {{"", "Bob@b.com", "", ""}, "bob@B.com", true},
        {{"s1.com s2.com", "", "", ""}, "x@s3.com", false},
        {{"s1.com s2.com", "", "", ""}, "x@mys1.com", true},
        {{"", "com", "", ""}, "x@b.com", false},
        {{"", "com", "", ""}, "x@b.net", true},
        {{"", "com", "", ""}, "x@b.comx", true},
        // a token longer than the address never matches
        {{"xa@b.com", "", "", ""}, "a@b.com", false},
        {{"", "xa@b.com", "", ""}, "a@b.com", true},
        {{"a@b.com", "", "", ""}, "a@b.com", true},
        // only the space separates tokens; runs of spaces give no empty token
        {{"  a.com   b.com  ", "", "", ""}, "x@b.com", true},
        {{"", "  spam.com", "", ""}, "x@spam.com", false},
        {{"\tb.com", "", "", ""}, "a@b.com", false},
        {{"", "b.com\tc.com", "", ""}, "a@b.com", true},
        {{"", "b.com\tc.com", "", ""}, "a@b.com\tc.com", false},
        // the name text is lower-cased, the token is not
        {{"", "", "webmaster", ""}, "Webmaster@b.com", true},
        {{"", "", "Webmaster", ""}, "Webmaster@b.com", false},
        {{"", "", "", "Webmaster"}, "Webmaster@b.com", true},
        {{"", "", "", "webmaster"}, "WebMaster@b.com", false},
        // every name text ends with "@"
        {{"", "", "", "@"}, "x@b.com", false},
        {{"", "", "@", ""}, "x@b.com", true},
        {{"", "", "info@", ""}, "myinfo@b.com", true},
        {{"", "", "info@", ""}, "infos@b.com", false},
        // the domain part does not count for the name filters
        {{"", "", "example", ""}, "info@example.com", false},
        {{"", "", "", "example"}, "info@example.com", true},
        {{"", "", "", "example"}, "info@mail@example.com", true},
        // several tokens; all four boxes at once
        {{"", "", "sales info", ""}, "info.cn@b.com", true},
        {{"", "", "", "noreply spam"}, "spam-trap@b.com", false},
        {{"com cn", "spam.com", "info sales", "noreply"}, "sales@shop.cn", true},
        {{"com cn", "spam.com", "info sales", "noreply"}, "sales@spam.com", false},
        {{"com cn", "spam.com", "info sales", "noreply"}, "sales@shop.org", false},
        {{"com cn", "spam.com", "info sales", "noreply"}, "boss@shop.com", false},
        {{"com cn", "spam.com", "info sales", "noreply"}, "info.noreply@shop.com", false},
        // without "@" the name text is empty
        {{"", "", "abc", ""}, "abc", false},
        {{"", "", "", "abc"}, "abc", true},
    };
    for (const auto &c : cases) {
        const AddressFilter filter = filterWith(c.boxes);
        const std::string_view bytes(c.address);
        const auto where = ::testing::Message()
                           << "[" << c.boxes[0] << "|" << c.boxes[1] << "|" << c.boxes[2] << "|"
                           << c.boxes[3] << "] " << c.address;
        EXPECT_EQ(filter.accepts(bytes), c.accepted) << where;
        EXPECT_EQ(filter.accepts(QString::fromLatin1(c.address)), c.accepted) << where;
    }
}

TEST(AddressFilter, TextOtherThanAscii)
{
    // Endings are compared by character, so "子.com" matches inside "例子.com". Lower-casing reaches
    // past ASCII: the name text "Ä@" becomes "ä@" and the token "ä" is found.
    const FilterCase cases[] = {
        {{"例子.com", "", "", ""}, "info@例子.com", true},
        {{"子.com", "", "", ""}, "info@例子.com", true},
        {{"", "", "", "例"}, "info@例子.com", true},
        {{"", "", "", "张"}, "张三@b.com", false},
        {{"", "", "ä", ""}, "Ä@b.com", true},
    };
    for (const auto &c : cases) {
        const AddressFilter filter = filterWith(c.boxes);
        EXPECT_EQ(filter.accepts(QString::fromUtf8(c.address)), c.accepted) << c.address;
    }
}

TEST(AddressFilter, BoxesReadAsTheyAreNow)
{
    SearchState state;
    state.settings().setFilterText(AddressFilter::OnlyDomains, "b.com");
    EXPECT_TRUE(state.passesFilters("a@b.com"));
    EXPECT_FALSE(state.passesFilters("a@c.com"));
    state.settings().setFilterText(AddressFilter::OnlyDomains, "c.com");
    EXPECT_FALSE(state.passesFilters("a@b.com"));
    EXPECT_TRUE(state.passesFilters("a@c.com"));
    // An emptied box stops filtering, which differs from a box of spaces: that one would pass
    // nothing.
    state.settings().setFilterText(AddressFilter::OnlyDomains, "");
    EXPECT_TRUE(state.passesFilters("a@b.com"));
    EXPECT_EQ(state.filter().text(AddressFilter::OnlyDomains), "");
}
