#pragma once

#include "SchemaUpgrade.h"

class TfrmQMADUserMain;

namespace qmad::database {

// The window's query components that bring the schema up to date.
SchemaUpgradeQueries windowSchemaUpgradeQueries(TfrmQMADUserMain& w);

// "Öppna databasen": reconnects to the database chosen in ComboBox2, remembers it, brings
// its schema up to date in four phases (rights tables; their permission columns and
// ACTIVEDIRUSER; the caretaker link columns; reopening the service account and switch
// queries) and uncovers the domain login. A failing schema step shows its own message and
// stops with the panels as they are; any other failure covers the later stages again and
// shows the connection message. A successful opening leaves no transaction open.
void BitBtn2Click(TfrmQMADUserMain& w);

}  // namespace qmad::database
