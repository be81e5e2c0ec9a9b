#pragma once

#include <QString>

namespace qmad::db {

// What an SQL Server says of encryption in its answer to a pre-login packet.
enum class ServerEncryption { Unknown, NotSupported, Supported };

// Sends one pre-login packet (no login, no user, no password) to host:port and reads the
// server's encryption answer. Used only to explain a refused connection; any failure is
// Unknown. Waits at most timeoutMs for each step.
ServerEncryption probeServerEncryption(const QString& host, int port, int timeoutMs);

}  // namespace qmad::db
