#include "LogCategories.h"

// Only warnings are on by default, as in every Qt program; debug and info need a rule.
Q_LOGGING_CATEGORY(lcDatabase, "qmad.database", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDirectory, "qmad.directory", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "qmad.settings", QtWarningMsg)
