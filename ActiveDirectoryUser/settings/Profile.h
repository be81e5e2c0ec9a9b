#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include "ProfileText.h"

// Single values of a settings file (journal.ini), for every section. Reading never fails: a
// missing or unusable file (a link, not a plain file, over 1 MiB, binary or UTF-16 text) reads
// as empty. Writing replaces the file only when every byte reached the disk and never touches
// an unusable one; a failed write leaves the old file as it was and is told to the user once
// per run through the notifier. Nothing here logs a value: some settings are secrets.
namespace qmad::settings {

// The file read once, for several values of it (each as readProfileString gives it).
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(const QString& path);
    // limit < 0: no limit; otherwise at most that many characters come back.
    QString value(const QString& section, const QString& key, const QString& defaultValue,
                  int limit = -1) const;
    // True when the key is there and its whole value is longer than limit characters.
    bool longerThan(const QString& section, const QString& key, int limit) const;

private:
    std::optional<ProfileText> text_;
};

// limit < 0: no limit; otherwise at most that many characters come back.
QString readProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue, int limit = -1);
// True when the key is in the file and its whole value is longer than limit characters.
bool profileStringLongerThan(const QString& path, const QString& section, const QString& key,
                             int limit);
// Every key of a section (no length limit), spelled as in the file, in file order.
QList<QPair<QString, QString>> readProfileSection(const QString& path, const QString& section);

// True when the value reached the disk. An empty value writes "Key=".
bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);

// Shows the user a failed write; called with the whole message, at most once per run.
using WriteFailureNotifier = std::function<void(const QString& message)>;
void setWriteFailureNotifier(WriteFailureNotifier notifier);
// Lets the next failed write be told again (tests).
void resetWriteFailureNoticeForTesting();

}  // namespace qmad::settings
