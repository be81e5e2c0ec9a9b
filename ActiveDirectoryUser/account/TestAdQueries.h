#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qmad::account {

// The texts of the directory test window: user list entries, the name filter, and the
// queries it sends to the directory query provider. Every value that goes into a query is
// written as a quoted value of the provider's dialect (quotes doubled).

// The name filter of the user list is on when the typed text sorts after a single blank
// (neither empty nor one blank, and not beginning with a control character).
bool NameFilterOn(const QString& filterText);
// With the filter on: does the name contain the filter text, letter case ignored?
bool MatchesNameFilter(const QString& name, const QString& filterText);

// "name in lower case: full name".
QString UserEntryText(const QString& name, const QString& fullName);
// The account name of a user list entry: its text before the first ":" (empty without one).
QString AccountNameOfEntry(const QString& entryText);

QStringList DisplayNameQuery(const QString& domain, const QString& accountName);
QStringList MemberOfQuery(const QString& domain, const QString& accountName);
QStringList GroupQuery(const QString& domain, const QString& groupName);

// The group name of one memberOf value (a distinguished name): the value of its first
// "CN=" part, escapes undone. No value when the text holds no "CN=" or no ",".
std::optional<QString> GroupNameOfMember(const QString& memberOfValue);

}  // namespace qmad::account
