#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTextStream>

// qmad-review's work: arguments in, report out, exit status back (0 no problem line,
// 1 problem lines, 2 error).
struct ReviewOptions {
    QString server, database, domain, sqlUser, passwordFile, csvFile, settingsFile;
    bool onlyProblems = false;
    bool comma = false;
    // The change history instead of the review.
    bool history = false;
    bool verifyHistory = false;
    QDate since;
    QString expectHead;
};

enum ReviewExit { ExitClean = 0, ExitProblems = 1, ExitError = 2 };

// What the arguments ask for: a review, a text for standard output (--help, --version), or
// nothing but an error.
enum class ReviewRequest { Run, ShowText, Error };

// Parses the arguments (argv[0] first); the help or version text, or the error, in `text`.
ReviewRequest parseReviewArguments(const QStringList& arguments, ReviewOptions& options,
                                   QString& text);

// Writes the report to the file descriptor `output` (every write checked) and any error to
// `err`.
int runReview(const ReviewOptions& options, int output, QTextStream& err);

namespace qmad::db {
class DbConnection;
}
// Opens the product database as the options say; false (the reason told on `err`) when not.
bool openProductDatabase(const ReviewOptions& options, qmad::db::DbConnection& connection,
                         QTextStream& err);

// --history: the history rows, oldest first (from --since on), and as CSV with --csv.
// --verify-history: walks the chain; 0 intact, 1 broken (the first broken row named) or no
// longer reaching --expect-head, 2 on error. Both print the row count and the head hash.
int runHistory(const ReviewOptions& options, QTextStream& out, QTextStream& err);
