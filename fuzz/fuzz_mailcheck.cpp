// What the mail check reads of an address found on a page (its domain, its local part against
// the role names) and the DNS server the user names, against their promises: the domain is
// lower-case ASCII without "@" or a final dot, the role test ignores letter case, a server
// address as read reads back as itself.
#include "mailtrawl/engine/maildomain.h"
#include "mailtrawl/engine/roleaccount.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString domain = trawl::mailDomainOf(text);
    for (const QChar c : domain) {
        if (c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z') || c == u'@')
            std::abort();
    }
    if (domain.endsWith(u'.'))
        std::abort();

    if (trawl::isRoleAccount(text) != trawl::isRoleAccount(text.toUpper()) &&
        text.toUpper().toLower() == text.toLower())
        std::abort();

    if (const auto server = trawl::dnsServerSpec(text)) {
        const auto again = trawl::dnsServerSpec(QString::fromLatin1(*server));
        if (!again || *again != *server)
            std::abort();
    }
    return 0;
}
