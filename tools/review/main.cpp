// qmad-review: the access review of a product database as a report, without a window.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "ADHelper.h"
#include "ReviewCommand.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmad-review"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    ReviewOptions options;
    QString error;
    if (!parseReviewArguments(QCoreApplication::arguments(), options, error)) {
        err << "qmad-review: " << error << Qt::endl;
        return ExitError;
    }
    const int status = options.history || options.verifyHistory ? runHistory(options, out, err)
                                                                : runReview(options, out, err);
    out.flush();
    qmad::adsi::ADsReleaseLibrary();
    return status;
}
