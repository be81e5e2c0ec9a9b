#pragma once

#include <QString>
#include <QStringList>

class TfrmQMADUserMain;

namespace qmad::testsupport {

// Connects to an embedded server folder and opens one of its databases through the stage
// buttons, as an administrator would: types the folder into the server box and the login into
// the user name, presses "Anslut till SQL-servern", clicks the database in the list and presses
// "Öppna databasen". Every message box is answered with OK. Returns the texts of the boxes that
// were shown; on success the list is empty and the domain login is uncovered.
QStringList OpenDatabaseThroughStages(TfrmQMADUserMain& window, const QString& serverFolder,
                                      const QString& database,
                                      const QString& user = QStringLiteral("sa"));

}  // namespace qmad::testsupport
