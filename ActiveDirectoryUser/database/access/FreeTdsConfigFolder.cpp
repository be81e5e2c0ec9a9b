/*
 * Keeps one process-wide record, under a mutex, of the config file inside the most recently
 * constructed valid temporary folder.
 */
#include "FreeTdsConfigFolder.h"

#include <QFile>
#include <QMutex>

namespace qmad::db {

namespace {

QMutex registeredMutex;
QString registeredFile;  // the file of the living folder; guarded by registeredMutex

}  // namespace

FreeTdsConfigFolder::FreeTdsConfigFolder() {
    if (!folder_.isValid())
        return;
    file_ = folder_.filePath(QStringLiteral("freetds.conf"));
    const QMutexLocker lock(&registeredMutex);
    registeredFile = file_;
}

// Clears the record only if it still holds this object's file, so a newer folder's registration
// survives.
FreeTdsConfigFolder::~FreeTdsConfigFolder() {
    const QMutexLocker lock(&registeredMutex);
    if (registeredFile == file_)
        registeredFile.clear();
}

QByteArray FreeTdsConfigFolder::environmentValue() const {
    return file_.isEmpty() ? QByteArray() : QFile::encodeName(file_);
}

QString FreeTdsConfigFolder::activeConfigFile() {
    const QMutexLocker lock(&registeredMutex);
    // Answers only while FREETDSCONF names that same file.
    if (registeredFile.isEmpty() || qgetenv("FREETDSCONF") != QFile::encodeName(registeredFile))
        return {};
    return registeredFile;
}

}  // namespace qmad::db
