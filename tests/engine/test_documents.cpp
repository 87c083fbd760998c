#include "mailtrawl/engine/documents.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/pagestep.h"
#include "mailtrawl/engine/searchstate.h"

#include "support/documentfixtures.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace trawl;
using namespace trawl::test;

namespace {

bool has(const QByteArray &text, const char *word)
{
    return text.contains(word);
}

TEST(PdfDocument, TextAndLinksOfEachShape)
{
    const struct
    {
        const char *name;
        QByteArray pdf;
        bool readable;
        const char *word; // in the text, when readable
        QStringList links;
        unsigned limits;
    } cases[] = {
        {"compressed content",
         makePdf({{"Price list: sales@pdf.example.org", {}}}),
         true,
         "sales@pdf.example.org",
         {},
         0},
        {"plain content",
         makePdf({{"plain@pdf.example.org", {}}}, {.compress = false}),
         true,
         "plain@pdf.example.org",
         {},
         0},
        {"a link annotation",
         makePdf({{"see the staff page", "http://pdf.example.org/staff.htm"}}),
         true,
         "staff",
         {"http://pdf.example.org/staff.htm"},
         0},
        {"a link inside a compressed object stream",
         makePdf({{"one", {}}}, {.objectStreamUri = "https://pdf.example.org/held.htm"}),
         true,
         "one",
         {"https://pdf.example.org/held.htm"},
         0},
        {"second page read",
         makePdf({{"first", {}}, {"second@pdf.example.org", {}}}),
         true,
         "second@pdf.example.org",
         {},
         0},
        {"locked by a user password",
         makePdf({{"secret@pdf.example.org", {}}}, {.locked = true}),
         false,
         nullptr,
         {},
         0},
        {"not a PDF", "%PDF-1.4\nthis is not one", false, nullptr, {}, 0},
        {"empty", QByteArray(), false, nullptr, {}, 0},
        {"more pages than the limit",
         makePdf({{"page", {}}}, {.repeatFirstPage = 2001}),
         true,
         "page",
         {},
         PdfPageLimit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentText document = readPdfDocument(c.pdf);
        EXPECT_EQ(document.readable, c.readable);
        if (c.word) {
            EXPECT_TRUE(has(document.text, c.word)) << document.text.left(200).constData();
        }
        EXPECT_EQ(document.links, c.links);
        EXPECT_EQ(document.limitsHit, c.limits);
    }
}

TEST(PdfDocument, PageLimitReadsThatManyPages)
{
    const DocumentText document =
        readPdfDocument(makePdf({{"page", {}}}, {.repeatFirstPage = 30}), {.pdfPages = 12});
    EXPECT_EQ(document.text.count("page"), 12);
    EXPECT_EQ(document.limitsHit, unsigned(PdfPageLimit));
}

TEST(PdfDocument, ClaimedPageCountDoesNotHoldTheReaderUp)
{
    QElapsedTimer clock;
    clock.start();
    const DocumentText document =
        readPdfDocument(makePdf({{"only@pdf.example.org", {}}}, {.claimedCount = 2'000'000'000}));
    // poppler takes a count beyond the file's objects for none: nothing to read, at once.
    EXPECT_TRUE(document.readable);
    EXPECT_EQ(document.limitsHit, 0u);
    EXPECT_LT(clock.elapsed(), 10'000);
}

TEST(PdfDocument, TimeLimitStopsBetweenPages)
{
    const DocumentText document =
        readPdfDocument(makePdf({{"page", {}}}, {.repeatFirstPage = 5}), {.pdfMilliseconds = 0});
    EXPECT_TRUE(document.readable);
    EXPECT_EQ(document.limitsHit, unsigned(PdfTimeLimit));
    EXPECT_FALSE(has(document.text, "page"));
}

TEST(OfficeDocument, TextAndLinksOfEachFormat)
{
    const struct
    {
        const char *name;
        QByteArray file;
        const char *address;
        QStringList links;
    } cases[] = {
        {"DOCX, the address over two runs",
         makeDocx("word@office.example.org", "http://office.example.org/more.htm"),
         "word@office.example.org",
         {"http://office.example.org/more.htm"}},
        {"XLSX", makeXlsx("cell@office.example.org"), "cell@office.example.org", {}},
        {"PPTX", makePptx("slide@office.example.org"), "slide@office.example.org", {}},
        {"ODT",
         makeOdf("application/vnd.oasis.opendocument.text", "odt@office.example.org",
                 "http://office.example.org/odt.htm"),
         "odt@office.example.org",
         {"http://office.example.org/odt.htm"}},
        {"ODS",
         makeOdf("application/vnd.oasis.opendocument.spreadsheet", "ods@office.example.org"),
         "ods@office.example.org",
         {}},
        {"a mail link",
         makeDocx("x@office.example.org", "mailto:linked@office.example.org"),
         "linked@office.example.org",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentText document = readOfficeDocument(c.file);
        EXPECT_TRUE(document.readable);
        EXPECT_TRUE(has(document.text, c.address)) << document.text.constData();
        EXPECT_EQ(document.links, c.links);
        EXPECT_EQ(document.limitsHit, 0u);
    }
    // Paragraphs stay apart: the heading does not run into the address.
    EXPECT_TRUE(has(readOfficeDocument(makeDocx("a@office.example.org")).text, "Prices\n"));
}

TEST(OfficeDocument, LimitsHoldZipBombs)
{
    const DocumentLimits limits{.memberBytes = 1024 * 1024, .members = 3};
    // Expands to 8 MiB; the address at its start is read, the member stops at 1 MiB.
    QByteArray big = "<t>first@office.example.org ";
    big.resize(8 * 1024 * 1024, ' ');
    big += "last@office.example.org</t>";
    const DocumentText bomb = readOfficeDocument(makeZip({{"word/document.xml", big}}), limits);
    EXPECT_TRUE(has(bomb.text, "first@office.example.org"));
    EXPECT_FALSE(has(bomb.text, "last@office.example.org"));
    EXPECT_EQ(bomb.limitsHit, unsigned(MemberSizeLimit));

    QList<QPair<QByteArray, QByteArray>> members;
    for (int i = 0; i < 5; ++i)
        members.append({"part" + QByteArray::number(i) + ".xml",
                        "<t>p" + QByteArray::number(i) + "@office.example.org</t>"});
    members.append(qMakePair(QByteArray("picture.png"),
                             QByteArray("\x89PNG"))); // not a part that holds words: not counted
    const DocumentText many = readOfficeDocument(makeZip(members), limits);
    EXPECT_TRUE(has(many.text, "p2@office.example.org"));
    EXPECT_FALSE(has(many.text, "p3@office.example.org"));
    EXPECT_EQ(many.limitsHit, unsigned(MemberCountLimit));
}

TEST(OfficeDocument, DamageGivesWhatCameBeforeIt)
{
    EXPECT_FALSE(readOfficeDocument("PK\x03\x04 not a zip").readable);
    const DocumentText cut = readOfficeDocument(
        makeZip({{"content.xml", "<a><p>before@office.example.org</p><p>after"}}));
    EXPECT_TRUE(cut.readable);
    EXPECT_TRUE(has(cut.text, "before@office.example.org"));
}

TEST(DocumentKind, DocumentsByTypeBytesAndExtension)
{
    const QByteArray pdf = makePdf({{"x", {}}});
    const QByteArray zip = makeXlsx("a@b.example.org");
    const struct
    {
        const char *type;
        QByteArray body;
        const char *url;
        DocumentKind kind;
    } cases[] = {
        {"application/pdf", "", "http://h.example.org/a", DocumentKind::Pdf},
        {"application/octet-stream", pdf, "http://h.example.org/a", DocumentKind::Pdf},
        {"", pdf, "http://h.example.org/a.htm", DocumentKind::Pdf},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "",
         "http://h.example.org/a", DocumentKind::Office},
        {"application/vnd.oasis.opendocument.text", "", "http://h.example.org/a",
         DocumentKind::Office},
        {"application/zip", zip, "http://h.example.org/a", DocumentKind::Office},
        {"", "binary", "http://h.example.org/report.PDF", DocumentKind::Pdf},
        {"", "binary", "http://h.example.org/list.xlsx", DocumentKind::Office},
        // The server's word beats the extension.
        {"text/html", "<html>", "http://h.example.org/a.pdf", DocumentKind::Html},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type + std::string(" ") + c.url);
        EXPECT_EQ(documentKind(c.type, c.body, QUrl(QString::fromLatin1(c.url))), c.kind);
    }
}

class PageStepDocuments : public ::testing::Test
{
protected:
    PageStepDocuments()
    {
        state.settings().setUrlPageShown(true);
        state.settings().setStartUrl(QStringLiteral("http://docs.example.org/"));
    }

    PageResult read(const QByteArray &body, const char *url, const char *type = "")
    {
        const QUrl at(QString::fromLatin1(url));
        return readPage(state, {at, {}, type, body}, {{QString::fromLatin1(url), 2, {}}, 2, true});
    }

    SearchState state;
};

TEST_F(PageStepDocuments, AddressesNameTheDocumentAndLinksAreQueued)
{
    const PageResult pdf =
        read(makePdf({{"pdf@docs.example.org", "http://docs.example.org/from-pdf.htm"}}),
             "http://docs.example.org/prices.pdf", "application/pdf");
    EXPECT_TRUE(pdf.documentRead);
    EXPECT_EQ(pdf.kind, DocumentKind::Pdf);
    const PageResult docx = read(makeDocx("docx@docs.example.org", "../from-docx.htm"),
                                 "http://docs.example.org/files/staff.docx");
    EXPECT_TRUE(docx.documentRead);
    EXPECT_EQ(state.addresses().rows(),
              QStringList({"pdf@docs.example.org", "docx@docs.example.org"}));
    EXPECT_EQ(state.provenance("pdf@docs.example.org")->page, "http://docs.example.org/prices.pdf");
    EXPECT_EQ(state.provenance("docx@docs.example.org")->page,
              "http://docs.example.org/files/staff.docx");
    ASSERT_EQ(state.pending().size(), 2);
    EXPECT_EQ(state.pending().at(0), "http://docs.example.org/from-pdf.htm");
    EXPECT_EQ(state.pending().depthAt(0), 2);
    // A relative hyperlink is resolved against the document.
    EXPECT_EQ(state.pending().at(1), "http://docs.example.org/from-docx.htm");

    // Stay in the start directory: a link out of it is not queued.
    state.settings().setStaySite(true);
    state.settings().setStartUrl(QStringLiteral("http://docs.example.org/files/"));
    read(makeDocx("x@docs.example.org", "http://docs.example.org/out.htm"),
         "http://docs.example.org/files/b.docx");
    EXPECT_EQ(state.pending().size(), 2);
}

TEST_F(PageStepDocuments, LeftOutWhenDocumentsAreOffAndToldWhenUnreadable)
{
    state.settings().setReadDocuments(false);
    const PageResult off =
        read(makePdf({{"off@docs.example.org", {}}}), "http://docs.example.org/a.pdf");
    EXPECT_FALSE(off.documentRead);
    EXPECT_FALSE(off.documentUnreadable);
    EXPECT_EQ(state.addresses().size(), 0);

    state.settings().setReadDocuments(true);
    DocumentTally tally;
    tally.add(read(makePdf({{"a@docs.example.org", {}}}), "http://docs.example.org/a.pdf"));
    tally.add(read(makePdf({{"b@docs.example.org", {}}}, {.locked = true}),
                   "http://docs.example.org/b.pdf"));
    tally.add(read(makeOdf("application/vnd.oasis.opendocument.text", "c@docs.example.org"),
                   "http://docs.example.org/c.odt"));
    tally.add(
        read(makePdf({{"p", {}}}, {.repeatFirstPage = 2001}), "http://docs.example.org/d.pdf"));
    tally.add(read("<html>page@docs.example.org</html>", "http://docs.example.org/e.htm"));
    EXPECT_EQ(tally.pdf, 2);
    EXPECT_EQ(tally.office, 1);
    EXPECT_EQ(tally.unreadable, 1);
    EXPECT_EQ(tally.pdfPageLimit, 1);
    EXPECT_EQ(documentsText(tally),
              QStringLiteral("3 个文档已读取（PDF 2，办公文档 1），1 个无法读取；只读取了一部分："
                             "1 个 PDF 超过 2000 页"));
    EXPECT_EQ(documentsText({}), QString());
}

} // namespace
