#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// qmad-review's work: arguments in, report out, exit status back (0 no problem line,
// 1 problem lines, 2 error).
struct ReviewOptions {
    QString server, database, domain, sqlUser, passwordFile, csvFile, settingsFile;
    bool onlyProblems = false;
    bool comma = false;
};

enum ReviewExit { ExitClean = 0, ExitProblems = 1, ExitError = 2 };

// Parses the arguments (argv[0] first); false with the reason in `error`.
bool parseReviewArguments(const QStringList& arguments, ReviewOptions& options, QString& error);

int runReview(const ReviewOptions& options, QTextStream& out, QTextStream& err);
