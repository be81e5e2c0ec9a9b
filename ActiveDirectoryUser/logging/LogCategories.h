#pragma once

#include <QLoggingCategory>

// Diagnostics an administrator can switch on with QT_LOGGING_RULES. Never log a password, a
// key or a stored (enciphered) text through these.
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)  // qmad.database: server, driver, encryption, timings
Q_DECLARE_LOGGING_CATEGORY(lcDirectory) // qmad.directory: controller choice, binds, pages
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // qmad.settings: which settings file, what was read
