#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qmad::dsquery {

// The part of the directory provider's SQL dialect the tool sends:
//
//   SELECT attr [, attr ...] FROM 'LDAP://<domain>' [WHERE attr = 'value' [AND attr = 'value' ...]]
//
// Keywords in any letter case; blanks, tabs and line breaks between the tokens. A value is
// written in single quotes with a quote inside doubled ('O''Brien'); it is compared as it
// stands: "*", "(", ")" and "\" are plain characters, never wildcards or filter syntax.
// Attribute names are LDAP attribute descriptions (a letter, then letters, digits, "-").
struct DsCondition {
    QString attribute;
    QString value;  // un-doubled
};

struct DsStatement {
    QStringList attributes;  // in the select list's order
    QString domain;          // the domain of the "LDAP://" path
    QList<DsCondition> conditions;
};

// Throws DsError naming what is unsupported and where.
DsStatement ParseDsStatement(const QString& commandText);

// The LDAP search filter of the conditions: "(&(a=v)(b=w))", one condition "(a=v)", none
// "(objectClass=*)". Each value is escaped as RFC 4515 requires (UTF-8).
QByteArray LdapFilterOf(const QList<DsCondition>& conditions);

// A text as a quoted value of the dialect: in single quotes, each quote doubled.
QString QuotedDsValue(const QString& value);

}  // namespace qmad::dsquery
