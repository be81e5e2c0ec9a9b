#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#ifndef QMAD_VERSION
#define QMAD_VERSION "0"
#endif

std::optional<int> AnswerCommandLine(int argc, char* argv[]) {
    // A plain core application only for the parser; the window's application object is
    // made afterwards (one application object at a time).
    int coreArgc = argc;
    QCoreApplication core(coreArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmaduser"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QMAD_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Active Directory Administratör för Quillmor program: rights of domain "
                       "users and groups in the product database."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Unknown options are Qt's own (for QApplication), so a parse error is no reason to stop.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}
