#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <functional>

namespace trawl {

// The directory of a web address: the URL up to its last "/", or the URL and "/" when its last
// segment has no "." (it is taken for a folder). Works for "http://" and "https://".
QString directoryOf(const QString &url);

// What a link must begin with to lie within the site of the start URL: its directory, with
// scheme and host in the lower case in which links are written.
QString sitePrefix(const QString &startUrl);

// Receives each link, resolved and normalised.
using LinkSink = std::function<void(const QString &url)>;

// Walks the "href=" attributes of a page (its received bytes) and resolves each link as a
// browser would, against the page's <base href> or else the page's own (final) URL. A value
// is cut as HTML cuts it: quoted, up to its closing quote; unquoted, up to a blank or ">".
// Links to other schemes than http and https, links naming a user before the host and a value
// cut off by the end of the page are left out; the fragment is dropped. Non-ASCII link text
// is read in the character set pageCharset gives the page. Links come out in page order,
// duplicates included.
// encodedPageUrl: pageUrl.toEncoded(QUrl::RemoveFragment), when the caller has it at hand.
void extractLinks(QByteArrayView page, const QUrl &pageUrl, QByteArrayView contentType,
                  const LinkSink &sink, QByteArrayView encodedPageUrl = {});

} // namespace trawl
