#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace qmad::db {

// FreeTDS takes certificate verification only from its configuration file, which it finds
// through the variable FREETDSCONF at every connect. The environment of a process must not
// change while other threads may read it, so a program that connects to SQL Server makes one
// of these in main, before any thread starts, and puts environmentValue() into FREETDSCONF
// itself. A connection that verifies the server's certificate then writes its one section
// into that file for the time of its open; without this set-up it is refused.
class FreeTdsConfigFolder {
public:
    FreeTdsConfigFolder();  // a private folder (0700), removed with the object
    ~FreeTdsConfigFolder();
    FreeTdsConfigFolder(const FreeTdsConfigFolder&) = delete;
    FreeTdsConfigFolder& operator=(const FreeTdsConfigFolder&) = delete;

    // The value for FREETDSCONF; empty when the folder could not be made.
    QByteArray environmentValue() const;

    // The file of the process's folder when FREETDSCONF names it, else empty.
    static QString activeConfigFile();

private:
    QTemporaryDir folder_;
    QString file_;
};

}  // namespace qmad::db
