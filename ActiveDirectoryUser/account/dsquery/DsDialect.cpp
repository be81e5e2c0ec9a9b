/*
 * Parses the provider's small SQL dialect into a DsStatement and turns its conditions into an LDAP
 * filter. Lexer yields words, single-quoted texts, commas, equals signs and an end token, each
 * with a 1-based position. ParseDsStatement reads them in one pass, in a fixed order: the SELECT
 * list, the FROM path, then an optional WHERE chain joined by AND. Any other token throws a
 * DsError through unsupported(), naming what was expected and where. LdapFilterOf escapes each
 * value with the LDAP library, and QuotedDsValue writes a value so that the lexer reads it back
 * unchanged.
 */
#include "DsDialect.h"

#include <ldap.h>

#include <QRegularExpression>

#include "DsError.h"

namespace qmad::dsquery {

namespace {

enum class TokenKind { Word, Quoted, Comma, Equals, End };

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    qsizetype position = 0;  // 1-based character position, for messages
};

class Lexer {
public:
    explicit Lexer(const QString& text) : text_(text) {}

    Token next() {
        while (pos_ < text_.size() && text_.at(pos_).isSpace())
            ++pos_;
        Token token;
        // The position is taken after the blanks are skipped. The End token stands one past the
        // last character.
        token.position = pos_ + 1;
        if (pos_ >= text_.size())
            return token;
        const QChar c = text_.at(pos_);
        if (c == u',') {
            ++pos_;
            token.kind = TokenKind::Comma;
            return token;
        }
        if (c == u'=') {
            ++pos_;
            token.kind = TokenKind::Equals;
            return token;
        }
        // Inside quotes, a doubled quote gives one quote, so 'O''Brien' reads O'Brien. An unclosed
        // quote throws, naming the position where it opened.
        if (c == u'\'') {
            token.kind = TokenKind::Quoted;
            ++pos_;
            while (true) {
                if (pos_ >= text_.size())
                    throw DsError(QStringLiteral("Syntax error: the quoted text that begins at "
                                                 "position %1 is not closed.")
                                      .arg(token.position));
                if (text_.at(pos_) == u'\'') {
                    if (pos_ + 1 < text_.size() && text_.at(pos_ + 1) == u'\'') {
                        token.text += u'\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                token.text += text_.at(pos_++);
            }
            return token;
        }
        // Only ASCII letters, digits, '-' and '_' form words. Any other character, such as '*' or
        // '(', throws, so "SELECT *" is rejected.
        if (isWordChar(c)) {
            token.kind = TokenKind::Word;
            while (pos_ < text_.size() && isWordChar(text_.at(pos_)))
                token.text += text_.at(pos_++);
            return token;
        }
        throw DsError(QStringLiteral("Syntax error: unsupported character \"%1\" at position %2.")
                          .arg(c)
                          .arg(token.position));
    }

private:
    static bool isWordChar(QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'_';
    }

    // Holds a reference, so the Lexer must not outlive the text it reads; in ParseDsStatement both
    // live for the one call.
    const QString& text_;
    qsizetype pos_ = 0;
};

// Only a Word token can be a keyword, so a quoted 'SELECT' never counts as one.
bool isKeyword(const Token& token, const char* keyword) {
    return token.kind == TokenKind::Word &&
           token.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

QString describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::End:
            return QStringLiteral("the end of the query");
        case TokenKind::Comma:
            return QStringLiteral("\",\" at position %1").arg(token.position);
        case TokenKind::Equals:
            return QStringLiteral("\"=\" at position %1").arg(token.position);
        case TokenKind::Quoted:
            return QStringLiteral("a quoted text at position %1").arg(token.position);
        case TokenKind::Word:
            break;
    }
    return QStringLiteral("\"%1\" at position %2").arg(token.text).arg(token.position);
}

[[noreturn]] void unsupported(const QString& wanted, const Token& token) {
    throw DsError(QStringLiteral("Unsupported directory query: %1 expected, found %2.")
                      .arg(wanted, describe(token)));
}

QString attributeName(const Token& token) {
    // Words may hold '_' or start with a digit, and this pattern narrows them to a letter followed
    // by letters, digits or '-'. Keywords are refused too, so "SELECT FROM" names no attribute.
    static const QRegularExpression descriptor(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
    if (token.kind != TokenKind::Word || !descriptor.match(token.text).hasMatch() ||
        isKeyword(token, "SELECT") || isKeyword(token, "FROM") || isKeyword(token, "WHERE") ||
        isKeyword(token, "AND"))
        unsupported(QStringLiteral("an attribute name"), token);
    return token.text;
}

QString domainOf(const Token& token) {
    static const QRegularExpression path(
        QStringLiteral("^LDAP://([A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9.])?)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (token.kind != TokenKind::Quoted)
        unsupported(QStringLiteral("a quoted 'LDAP://<domain>' path"), token);
    const auto match = path.match(token.text);
    if (!match.hasMatch())
        throw DsError(QStringLiteral("Unsupported directory path at position %1: only "
                                     "'LDAP://<domain>' is supported.")
                          .arg(token.position));
    return match.captured(1);
}

}  // namespace

DsStatement ParseDsStatement(const QString& commandText) {
    Lexer lexer(commandText);
    DsStatement statement;
    Token token = lexer.next();
    if (!isKeyword(token, "SELECT"))
        unsupported(QStringLiteral("SELECT"), token);
    while (true) {
        // At least one attribute is needed. The list ends at the first token that is not a comma,
        // and that token must be FROM.
        statement.attributes << attributeName(lexer.next());
        token = lexer.next();
        if (token.kind != TokenKind::Comma)
            break;
    }
    if (!isKeyword(token, "FROM"))
        unsupported(QStringLiteral("\",\" or FROM"), token);
    statement.domain = domainOf(lexer.next());
    token = lexer.next();
    // Without WHERE, the conditions stay empty and LdapFilterOf returns "(objectClass=*)".
    if (token.kind == TokenKind::End)
        return statement;
    if (!isKeyword(token, "WHERE"))
        unsupported(QStringLiteral("WHERE or the end of the query"), token);
    // Each condition must be attr = 'value', and only AND joins conditions. Anything after a value
    // other than AND or the end throws.
    while (true) {
        DsCondition condition;
        condition.attribute = attributeName(lexer.next());
        token = lexer.next();
        if (token.kind != TokenKind::Equals)
            unsupported(QStringLiteral("\"=\""), token);
        token = lexer.next();
        if (token.kind != TokenKind::Quoted)
            unsupported(QStringLiteral("a value in single quotes"), token);
        condition.value = token.text;
        statement.conditions << condition;
        token = lexer.next();
        if (token.kind == TokenKind::End)
            return statement;
        if (!isKeyword(token, "AND"))
            unsupported(QStringLiteral("AND or the end of the query"), token);
    }
}

QByteArray LdapFilterOf(const QList<DsCondition>& conditions) {
    if (conditions.isEmpty())
        return QByteArrayLiteral("(objectClass=*)");
    QByteArray filter;
    for (const DsCondition& c : conditions) {
        // The value is escaped as UTF-8 bytes. '*', '(', ')', '\' and NUL become backslash-hex
        // escapes, so 'a*b' matches only that literal text.
        QByteArray raw = c.value.toUtf8();
        // in points into raw, which lives until the end of this iteration.
        berval in{static_cast<ber_len_t>(raw.size()), raw.data()};
        berval out{0, nullptr};
        if (ldap_bv2escaped_filter_value(&in, &out) != 0)
            throw DsError(QStringLiteral("The value of %1 cannot be put into a search filter.")
                              .arg(c.attribute));
        // Attribute names from ParseDsStatement are ASCII, so toLatin1 keeps them whole.
        filter += '(' + c.attribute.toLatin1() + '=' +
                  QByteArray(out.bv_val, static_cast<qsizetype>(out.bv_len)) + ')';
        // The escaped buffer belongs to the library; it is copied into filter above and then freed
        // here.
        ber_memfree(out.bv_val);
    }
    // A single condition stays unwrapped as "(a=v)"; two conditions give "(&(a=v)(b=w))".
    return conditions.size() == 1 ? filter : "(&" + filter + ')';
}

// The reverse of the lexer's quoted rule: O'Brien becomes 'O''Brien'.
QString QuotedDsValue(const QString& value) {
    QString doubled = value;
    doubled.replace(QStringLiteral("'"), QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

}  // namespace qmad::dsquery
