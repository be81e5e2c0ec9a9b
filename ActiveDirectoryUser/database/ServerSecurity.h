#pragma once

#include "ConnectionString.h"

namespace qmad::database {

// The protection of the SQL Server session as journal.ini sets it, section "DBUser":
// Encrypt = require (also when missing or not understood) or off; CAFile = PEM file of the
// CA certificates (a relative path is taken from the settings file's folder), empty: no
// certificate verification. The file is read once.
db::SqlServerSecurity serverSecurityFromSettings();
// The same, from a given settings file.
db::SqlServerSecurity serverSecurityFromSettings(const QString& settingsFile);

}  // namespace qmad::database
