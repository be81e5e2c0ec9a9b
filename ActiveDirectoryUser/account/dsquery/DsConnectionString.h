#pragma once

#include <QString>

namespace qmad::dsquery {

// The connection string of the directory query provider, its parts in this order:
//   Provider=ADsDSOObject;Password=<p>;User ID=<u>;Encrypt Password=False;
//   Data Source=<name>;Mode=Read;Bind Flags=0;ADSI Flag=1
// A value that holds ';', a quote, or blanks at either end is written in double quotes with
// its own double quotes doubled (the OLE DB rule), so no typed value can end its part early
// or add a part of its own. Other values stand as typed.
struct DsConnectionSettings {
    QString password;
    QString userId;
    QString dataSource;
};

// The fixed data-source name the tool's windows use.
extern const char kDsDataSource[];

QString QuoteConnectionValue(const QString& value);
QString BuildDsConnectionString(const QString& password, const QString& userId,
                                const QString& dataSource = QString::fromLatin1(kDsDataSource));

// Reads a connection string of the form above. Keys are matched without regard to case and
// must come in that order, each once, with the fixed values shown. Throws DsError with a
// text that names the part at fault but never a value (the password may stand there).
DsConnectionSettings ParseDsConnectionString(const QString& connectionString);

}  // namespace qmad::dsquery
