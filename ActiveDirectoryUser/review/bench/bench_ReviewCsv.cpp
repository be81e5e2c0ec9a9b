// Benchmark (not a test): CSV export of 10,000 review lines, the time of reviewCsv and of
// writing the file. Prints the times in milliseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include "ReviewExport.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The line count comes from the first argument when one is given; text that is not a number
    // converts to 0, which benchmarks an empty export.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QVector<qmad::review::ReviewLine> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        qmad::review::ReviewLine line;
        // Keys are zero-padded to five digits, e.g. i = 42 gives "CLINIC\bulk00042".
        line.key = QStringLiteral("CLINIC\\bulk%1").arg(i, 5, 10, QLatin1Char('0'));
        // Lines cycle through products 0 to 4, and the flags alternate between "T" and "F" by
        // parity.
        line.product = i % 5;
        line.userType = QStringLiteral("Ordinary");
        for (auto& flag : line.flags)
            flag = i % 2 ? QStringLiteral("T") : QStringLiteral("F");
        line.kind = qmad::review::LineKind::User;
        line.kindText = QStringLiteral("Användare");
        // The display name holds a comma and double quotes, characters a CSV writer has to quote.
        line.displayName = QStringLiteral("Bulk User, \"%1\"").arg(i);
        // Each index divisible by 7, including 0, makes a Disabled line; all others are Active.
        line.state = i % 7 ? qmad::review::LineState::Active : qmad::review::LineState::Disabled;
        lines.append(line);
    }
    QTemporaryDir dir;
    QElapsedTimer clock;
    // Only the export call is timed; building the lines above is not.
    clock.start();
    QString error;
    if (!qmad::review::writeReviewCsv(dir.filePath(QStringLiteral("bench.csv")), lines,
                                      QLatin1Char(';'), error)) {
        QTextStream(stderr) << error << Qt::endl;
        // Exit status 2 marks a failed write, with the writer's error on stderr.
        return 2;
    }
    QTextStream(stdout) << "csv export of " << count << " lines: " << clock.elapsed() << " ms"
                        << Qt::endl;
    return 0;
}
