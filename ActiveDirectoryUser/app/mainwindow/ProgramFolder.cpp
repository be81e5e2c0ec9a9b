/*
 * Keeps the program folder, with forward slashes and a trailing slash, computed on first use or
 * after a test override; an empty g_folder means not yet computed.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString g_folder;
QString g_folderForTesting;

QString withTrailingSlash(const QString& folder) {
    // "/opt/qmad" becomes "/opt/qmad/"; a path that already ends in a slash is kept.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace

QString ProgramFolder() {
    if (g_folder.isEmpty())
        qmad::app::initProgramFolder();
    return g_folder;
}

void SetProgramFolderForTesting(const QString& folder) {
    g_folderForTesting = folder.isEmpty() ? QString() : withTrailingSlash(folder);
    g_folder.clear();
}

namespace qmad::app {

void initProgramFolder() {
    g_folder =
        !g_folderForTesting.isEmpty()
            ? g_folderForTesting
            : withTrailingSlash(QDir::fromNativeSeparators(QCoreApplication::applicationDirPath()));
}

}  // namespace qmad::app
