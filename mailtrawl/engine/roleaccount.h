#pragma once

#include <QStringList>
#include <QStringView>

namespace trawl {

// The role names: mailboxes of a function rather than of a person.
const QStringList &roleNames();

// Whether an address (or its local part alone) is a role account: its local part, letter case
// aside, is a role name, or starts with one followed by ".", "-", "_" or "+" ("sales.eu",
// "info-de", "support+web"), or is one once its separators are left out ("no-reply",
// "do_not_reply").
bool isRoleAccount(QStringView address);

} // namespace trawl
