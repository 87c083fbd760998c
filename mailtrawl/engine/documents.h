#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace trawl {

// The bounds a document is read within; a document that reaches one is read up to it.
struct DocumentLimits
{
    int pdfPages = 2000;
    int pdfMilliseconds = 10'000;
    // What one member of a ZIP container may expand to, and how many members are read.
    qint64 memberBytes = qint64(64) * 1024 * 1024;
    int members = 1000;
};

// Which limits a document reached.
enum DocumentLimit : unsigned {
    PdfPageLimit = 1,
    PdfTimeLimit = 2,
    MemberSizeLimit = 4,
    MemberCountLimit = 8,
};

// What a document gives: its text in UTF-8 and the links it names as they are written (web
// addresses, and mailto: links, whose addresses are in the text too).
struct DocumentText
{
    // False when it could not be opened: damaged, not of its kind, or locked by a password.
    bool readable = false;
    QByteArray text;
    QStringList links;
    unsigned limitsHit = 0;
};

// The text of every page of a PDF (compressed streams included) and the targets of its URI
// actions. An encrypted PDF is read when it opens without a password.
DocumentText readPdfDocument(QByteArrayView bytes, const DocumentLimits &limits = {});

// The text of the XML parts of an Office Open XML or OpenDocument file (a ZIP container) and
// the hyperlinks they name.
DocumentText readOfficeDocument(QByteArrayView bytes, const DocumentLimits &limits = {});

} // namespace trawl
