// qmad-review: the access review of a product database as a report, without a window.
#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "ADHelper.h"
#include "FreeTdsConfigFolder.h"
#include "ReviewCommand.h"

int main(int argc, char* argv[]) {
    // A reader that went away is a write error like any other: reported, status 2, never a
    // silent end or a half report taken for a whole one.
    std::signal(SIGPIPE, SIG_IGN);
    // FreeTDS finds the certificate checks of the SQL Server connection in this process's own
    // configuration file, named once here before any thread starts.
    const qmad::db::FreeTdsConfigFolder freeTdsConfig;
    qputenv("FREETDSCONF", freeTdsConfig.environmentValue());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmad-review"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QMAD_VERSION));
    QTextStream err(stderr);
    ReviewOptions options;
    QString text;
    switch (parseReviewArguments(QCoreApplication::arguments(), options, text)) {
        case ReviewRequest::Error:
            err << "qmad-review: " << text << Qt::endl;
            return ExitError;
        case ReviewRequest::ShowText: {
            QTextStream out(stdout);
            out << text;
            out.flush();
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                err << "qmad-review: cannot write to standard output" << Qt::endl;
                return ExitError;
            }
            return ExitClean;
        }
        case ReviewRequest::Run:
            break;
    }
    if (options.history || options.verifyHistory) {
        QTextStream out(stdout);
        const int status = runHistory(options, out, err);
        out.flush();
        if (out.status() != QTextStream::Ok) {
            err << "qmad-review: cannot write to standard output" << Qt::endl;
            return ExitError;
        }
        return status;
    }
    const int status = runReview(options, STDOUT_FILENO, err);
    qmad::adsi::ADsReleaseLibrary();
    return status;
}
