/*
 * Reads and writes single settings values by loading the whole file through readSettingsFile into
 * a ProfileText, so reading and writing share one parser. load() decides how a file is used: a
 * missing file becomes empty text, while a read error or bytes refused by unreadableTextReason
 * give nullopt, which readers treat as empty and writers refuse to overwrite. A write goes through
 * ProfileText::setValue and then replaceSettingsFile; a failure is logged and reported once
 * through the notifier until resetWriteFailureNoticeForTesting clears the flag. ProfileSnapshot
 * keeps one load for many reads, while each free function loads the file again.
 */
#include "Profile.h"

#include "LogCategories.h"
#include "ProfileText.h"
#include "SettingsFile.h"

namespace qmad::settings {

namespace {

// Shared by every write in the process; once g_failureTold is true, later failures go only to the
// log.
WriteFailureNotifier g_notifier;
bool g_failureTold = false;

// The file as settings text, or nothing when it cannot be used; says why in the log.
std::optional<ProfileText> load(const QString& path, QString* reason = nullptr) {
    // Missing is checked before any reason, so a missing file reads as empty and a write starts
    // from empty text instead of being refused.
    const FileRead file = readSettingsFile(path);
    if (file.status == FileRead::Missing) {
        qCDebug(lcSettings) << "settings file" << path << "does not exist";
        return ProfileText();
    }
    // For statuses other than Missing and Ok, file.reason holds the error; for Ok the bytes are
    // checked instead, so an empty why means the file is usable.
    QString why = file.reason;
    if (file.status == FileRead::Ok)
        why = unreadableTextReason(file.bytes);
    if (!why.isEmpty()) {
        qCDebug(lcSettings) << "settings file" << path << "refused:" << why;
        if (reason)
            *reason = QStringLiteral("The file is not used: %1.").arg(why);
        return std::nullopt;
    }
    qCDebug(lcSettings) << "settings file" << path << "read," << file.bytes.size() << "bytes";
    return ProfileText(file.bytes);
}

// A NUL ends the text, as it ends the Windows service's buffer.
QString cutAtNul(const QString& text) {
    // Example: "abc", NUL, "def" gives "abc"; a text without NUL comes back whole.
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// Example: a limit of 3 where the third character is a high surrogate gives n = 2, so 2 characters
// come back; a limit of 0 gives an empty text, a negative limit the whole text.
QString limitLength(const QString& text, int limit) {
    if (limit < 0 || text.size() <= limit)
        return text;
    qsizetype n = limit;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;  // never split a character in two
    return text.left(n);
}

void tellFailure(const QString& path, const QString& reason) {
    qCDebug(lcSettings) << "settings file" << path << "not written:" << reason;
    // The flag is set only when a notifier exists, so failures before setWriteFailureNotifier do
    // not use up the one notice.
    if (g_failureTold || !g_notifier)
        return;
    g_failureTold = true;
    g_notifier(QStringLiteral("Inställningarna kunde inte sparas i filen \"%1\"!\r\r%2")
                   .arg(path, reason));
}

}  // namespace

// No reason pointer is passed: a refused file is only logged and then reads as empty.
ProfileSnapshot::ProfileSnapshot(const QString& path) : text_(load(path)) {}

QString ProfileSnapshot::value(const QString& section, const QString& key,
                               const QString& defaultValue, int limit) const {
    // nullopt when the file was refused or the key is absent; the default then goes through the
    // same NUL cut and length limit as a stored value.
    const std::optional<QString> value = text_ ? text_->value(section, key) : std::nullopt;
    return limitLength(cutAtNul(value.value_or(defaultValue)), limit);
}

bool ProfileSnapshot::longerThan(const QString& section, const QString& key, int limit) const {
    const std::optional<QString> value = text_ ? text_->value(section, key) : std::nullopt;
    // The length is taken before any NUL cut, unlike value(): for "abcdefg" and a limit of 5 this
    // is true, while value() with that limit returns "abcde".
    return value && value->size() > limit;
}

QString readProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue, int limit) {
    return ProfileSnapshot(path).value(section, key, defaultValue, limit);
}

bool profileStringLongerThan(const QString& path, const QString& section, const QString& key,
                             int limit) {
    return ProfileSnapshot(path).longerThan(section, key, limit);
}

QList<QPair<QString, QString>> readProfileSection(const QString& path, const QString& section) {
    const std::optional<ProfileText> text = load(path);
    return text ? text->section(section) : QList<QPair<QString, QString>>();
}

bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    QString reason;
    // The reason is requested here so that a refused file reaches the user through tellFailure.
    std::optional<ProfileText> text = load(path, &reason);
    if (!text) {
        tellFailure(path, reason);  // never rewrite a file we could not read whole
        return false;
    }
    // An empty section or key name is logged but never shown to the user and does not set the
    // failure flag.
    if (!text->setValue(section, key, value)) {
        qCDebug(lcSettings) << "settings key refused: empty section or key name";
        return false;
    }
    if (!replaceSettingsFile(path, text->bytes(), &reason)) {
        tellFailure(path, reason);
        return false;
    }
    qCDebug(lcSettings) << "settings file" << path << "written: key" << key << "of section"
                        << section;
    return true;
}

void setWriteFailureNotifier(WriteFailureNotifier notifier) {
    g_notifier = std::move(notifier);
}

void resetWriteFailureNoticeForTesting() {
    g_failureTold = false;
}

}  // namespace qmad::settings
