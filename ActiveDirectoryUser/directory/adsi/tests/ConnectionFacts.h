#pragma once

// The test domain's facts (the test_ad fixture writes them to
// $QMAD_BINARY_DIR/test-ad/connection.env as KEY=value lines); empty when the file is missing.

#include <QFile>
#include <QHash>
#include <QString>

inline QHash<QString, QString> readConnectionFacts() {
    QHash<QString, QString> facts;
    QFile f(qEnvironmentVariable("QMAD_BINARY_DIR") + "/test-ad/connection.env");
    if (!f.open(QIODevice::ReadOnly))
        return facts;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            facts.insert(line.left(eq), line.mid(eq + 1));
    }
    return facts;
}
