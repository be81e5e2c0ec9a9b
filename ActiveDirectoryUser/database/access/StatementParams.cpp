/*
 * Rewrites a statement with :name parameters into positional ? markers in a single pass. Quoted
 * texts, bracketed names and comments are copied unchanged, so colons inside them are left alone.
 * Names are collected in the order found, one per marker, so a name used twice appears twice.
 */
#include "StatementParams.h"

namespace qmad::db {

namespace {
bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}
}  // namespace

ParsedStatement parseParameters(const QString& statement) {
    ParsedStatement parsed;
    const QString& s = statement;
    const qsizetype n = s.size();
    QString& out = parsed.text;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        // Single quotes, double quotes and brackets are copied through their closing character; an
        // unclosed one runs to the end of the statement.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            out += c;
            ++i;
            while (i < n) {
                out += s[i];
                if (s[i] == close) {
                    // A doubled closing character stays inside the literal.
                    if (i + 1 < n && s[i + 1] == close) {
                        out += s[i + 1];
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // The comment is copied up to, but not including, the newline, which the main loop
            // then copies.
            while (i < n && s[i] != u'\n') {
                out += s[i++];
            }
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment takes the rest of the text.
            const qsizetype stop = end < 0 ? n : end + 2;
            out += s.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u':') {
            // A doubled colon is kept as it is, so "::name" is never read as a parameter.
            if (i + 1 < n && s[i + 1] == u':') {
                out += QStringLiteral("::");
                i += 2;
                continue;
            }
            // "WHERE id = :id1" becomes "WHERE id = ?" with paramNames [id1]; a colon before a
            // digit or a blank is copied as text.
            if (i + 1 < n && isNameStart(s[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && isNameChar(s[j])) {
                    ++j;
                }
                parsed.paramNames << s.mid(i + 1, j - i - 1);
                out += u'?';
                i = j;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return parsed;
}

}  // namespace qmad::db
