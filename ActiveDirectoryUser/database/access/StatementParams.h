#pragma once

#include <QString>
#include <QStringList>

namespace qmad::db {

// A statement with its ":name" parameters replaced by positional "?" markers.
struct ParsedStatement {
    QString text;            // the statement as the engine receives it
    QStringList paramNames;  // one per marker, in order (a name may repeat)
};

// Finds ":name" parameters outside '...' and "..." literals, [bracketed] names and
// comments. "::" and a colon not followed by a letter or "_" are left as they are.
ParsedStatement parseParameters(const QString& statement);

}  // namespace qmad::db
