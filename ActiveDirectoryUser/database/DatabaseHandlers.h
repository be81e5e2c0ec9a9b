#pragma once

class TfrmQMADUserMain;

// Gives the window's schema, service account, switch and counter queries their statements,
// connects "Anslut till SQL-servern", "Öppna databasen" and the four switch boxes to their
// handlers (guarded: no error leaves a handler), and lets NextFieldCounter draw from
// FIELDCOUNTERS.
void AttachDatabaseHandlers(TfrmQMADUserMain* w);

namespace qmad::database {

// Click handlers of the switch boxes: a switch without a row gets its pending row named.
void DBCheckBox3Click(TfrmQMADUserMain& w);
void DBCheckBox4Click(TfrmQMADUserMain& w);
void DBCheckBox13Click(TfrmQMADUserMain& w);
void DBCheckBox14Click(TfrmQMADUserMain& w);

}  // namespace qmad::database
