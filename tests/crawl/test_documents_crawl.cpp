// A crawl of a site whose addresses stand in documents, on 127.0.0.1.
#include "crawl/crawlrun.h"
#include "crawl/testsite.h"
#include "support/documentfixtures.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>

#include <gtest/gtest.h>

using namespace trawl;
using trawl::test::InProcessJob;
using trawl::test::RecordingPrompter;
using trawl::test::TestSite;

namespace {

// Copies by length rather than up to a terminator, so the zero bytes inside PDF and zip data reach
// the served body intact.
std::string bytes(const QByteArray &data)
{
    return data.toStdString();
}

// The content type is given apart from the body, so a page can be served with a vague, empty or
// misleading one.
TestSite::Page typed(const QByteArray &body, const char *contentType)
{
    TestSite::Page page;
    page.body = bytes(body);
    page.contentType = contentType;
    return page;
}

// Builds one site whose start page links to nine files, each holding its own address. An address
// in the results therefore tells which file was read, and a missing one which file, or part of it,
// was not.
class DocumentCrawl : public trawl::test::CrawlRun
{
protected:
    DocumentCrawl()
    {
        state.settings().setIgnoreRobots(true);
        using trawl::test::makeDocx;
        using trawl::test::makeOdf;
        using trawl::test::makePdf;
        using trawl::test::makePptx;
        using trawl::test::makeXlsx;
        site.add("/index.htm",
                 "<html><body>home@site.example.org <a href=\"prices.pdf\">p</a>"
                 "<a href=\"staff.docx\">d</a><a href=\"about.odt\">o</a>"
                 "<a href=\"list.xlsx\">x</a><a href=\"talk.pptx\">s</a>"
                 "<a href=\"notes.txt\">t</a><a href=\"locked.pdf\">l</a>"
                 "<a href=\"bomb.docx\">b</a><a href=\"long.pdf\">g</a></body></html>");
        // Sent as a download often is: the bytes tell it is a PDF.
        site.add("/prices.pdf",
                 typed(makePdf({{"Price list, orders to pdf@site.example.org",
                                 QByteArray::fromStdString(site.origin() + "/from-pdf.htm")}}),
                       "application/octet-stream"));
        // Only the link inside prices.pdf leads here; the start page has none, so a hit shows that
        // links in a PDF are followed.
        site.add("/from-pdf.htm", "<html>linked@site.example.org</html>");
        site.add("/staff.docx",
                 typed(makeDocx("docx@site.example.org"),
                       "application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document"));
        site.add("/about.odt",
                 typed(makeOdf("application/vnd.oasis.opendocument.text", "odt@site.example.org"),
                       "application/vnd.oasis.opendocument.text"));
        // This type and the empty one of talk.pptx don't name an Office format, yet both files
        // must count as office documents below.
        site.add("/list.xlsx", typed(makeXlsx("xlsx@site.example.org"), "application/zip"));
        site.add("/talk.pptx", typed(makePptx("pptx@site.example.org"), ""));
        site.add("/notes.txt", typed("text@site.example.org", "text/plain"));
        // Must add one to the unreadable tally, and its address must stay out of the results.
        site.add("/locked.pdf", typed(makePdf({{"locked@site.example.org", {}}}, {.locked = true}),
                                      "application/pdf"));
        // Expands past the 64 MiB a member may: what comes before the cut is read.
        QByteArray huge = "<t>bomb@site.example.org ";
        // The padding puts the next address at 65 MiB, 1 MiB past the cut, so beyond@ must not be
        // found while bomb@ is.
        huge.resize(65 * 1024 * 1024, ' ');
        huge += "beyond@site.example.org</t>";
        site.add("/bomb.docx", typed(trawl::test::makeZip({{"word/document.xml", huge}}),
                                     "application/octet-stream"));
        // The address stands on the first page, so it is found even though 2001 pages run into the
        // page limit.
        site.add("/long.pdf",
                 typed(makePdf({{"long@site.example.org", {}}}, {.repeatFirstPage = 2001}),
                       "application/pdf"));
    }

    // Hides the base class's run, so the call has to be qualified to reach it.
    bool run(int depth) { return CrawlRun::run(site, depth); }

    TestSite site;
};

TEST_F(DocumentCrawl, AddressesOfEveryDocumentAreFoundAndNameTheirDocument)
{
    // Depth 3 is the least that works: the start page is 1, prices.pdf 2 and from-pdf.htm 3.
    ASSERT_TRUE(run(3));
    EXPECT_EQ(addresses(), QStringList({"bomb@site.example.org", "docx@site.example.org",
                                        "home@site.example.org", "linked@site.example.org",
                                        "long@site.example.org", "odt@site.example.org",
                                        "pdf@site.example.org", "pptx@site.example.org",
                                        "text@site.example.org", "xlsx@site.example.org"}));
    // The source is the document itself, not the start page that links to it.
    EXPECT_EQ(state.provenance("pdf@site.example.org")->page,
              QString::fromStdString(site.origin() + "/prices.pdf"));
    EXPECT_EQ(state.provenance("odt@site.example.org")->page,
              QString::fromStdString(site.origin() + "/about.odt"));
    // The PDF's link is followed, from the PDF.
    EXPECT_EQ(site.hits("/from-pdf.htm"), 1);
    EXPECT_EQ(state.provenance("linked@site.example.org")->depth, 3);

    const DocumentTally &tally = crawl.documentTally();
    // prices.pdf and long.pdf: a document cut short by a limit still counts as read, while
    // locked.pdf does not.
    EXPECT_EQ(tally.pdf, 2);
    // The docx, odt, xlsx and pptx files plus bomb.docx; notes.txt is in none of these counts.
    EXPECT_EQ(tally.office, 5);
    EXPECT_EQ(tally.unreadable, 1);
    EXPECT_EQ(tally.pdfPageLimit, 1);
    EXPECT_EQ(tally.memberSizeLimit, 1);
}

// Plain text is not governed by the setting, so text@ is still found. The depth stays 3, so
// from-pdf.htm is missed only because its link is never read.
TEST_F(DocumentCrawl, DocumentsLeftOutGiveNothing)
{
    state.settings().setReadDocuments(false);
    ASSERT_TRUE(run(3));
    EXPECT_EQ(addresses(), QStringList({"home@site.example.org", "text@site.example.org"}));
    EXPECT_EQ(site.hits("/from-pdf.htm"), 0);
    EXPECT_EQ(crawl.documentTally().read(), 0);
}

} // namespace
