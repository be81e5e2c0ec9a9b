#pragma once

#include <QString>
#include <QStringList>

namespace qmad::db {

// Server type of the network browse list for machines that run an SQL Server.
constexpr int kServerTypeSqlServer = 4;

// Fills `list` with the SQL Servers that announce themselves on the network. These
// systems keep no network browse list, so the list is cleared and stays empty, the call
// succeeds, and nothing is sent on the network. The administrator types the server name.
bool ListSQLServers(QStringList& list, const QString& domain = {},
                    int serverType = kServerTypeSqlServer);

}  // namespace qmad::db
