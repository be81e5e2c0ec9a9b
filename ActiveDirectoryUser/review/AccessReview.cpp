/*
 * Builds the access review in two stages. readRightsRows reads each product's rights rows;
 * askDirectory then splits every key into domain and account and asks the directory about all
 * accounts of the logged-in domain in one batch. countGroupMembers follows and asks once per group
 * for its effective members. Every line starts as Unknown and changes only when an answer arrives;
 * lines of other domains become AnotherDomain without being asked. The first directory failure is
 * stored in error_ through failed and ends further questions, and error() also reports how many
 * lines are still Unknown.
 */
#include "AccessReview.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "ADHelper.h"
#include "AccountKey.h"
#include "AccountTexts.h"
#include "AdsError.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "EffectiveAccess.h"
#include "ProductTables.h"

namespace qmad::review {

namespace {

using qmad::adsi::AccountKind;
using qmad::adsi::AccountState;

// Maps the directory's state one-to-one. Unknown, and any value outside the listed ones, fall
// through to LineState::Unknown.
LineState lineStateOf(AccountState state) {
    switch (state) {
        case AccountState::Active:
            return LineState::Active;
        case AccountState::Disabled:
            return LineState::Disabled;
        case AccountState::Locked:
            return LineState::Locked;
        case AccountState::Expired:
            return LineState::Expired;
        case AccountState::PasswordMustChange:
            return LineState::PasswordMustChange;
        case AccountState::NotFound:
            return LineState::NotFound;
        case AccountState::Unknown:
            break;
    }
    return LineState::Unknown;
}

// A group is described by its shown group type. An unknown kind gives an empty text.
QString kindTextOf(const qmad::adsi::AccountFacts& f) {
    switch (f.kind) {
        case AccountKind::User:
            return QStringLiteral("Användare");
        case AccountKind::Group:
            return qmad::directory::GroupTypeText(qmad::adsi::ShownGroupType(f.groupType));
        case AccountKind::Computer:
            return QStringLiteral("Dator");
        case AccountKind::Unknown:
            break;
    }
    return {};
}

}  // namespace

// Only the first backslash splits the key. "DOM\anna  " gives domain "DOM" and account "anna"; a
// key with no backslash gives an empty domain and the whole key (trimmed) as the account.
void AccessReview::splitKey(const QString& key, QString& domain, QString& account) {
    const qsizetype slash = key.indexOf(QLatin1Char('\\'));
    domain = slash < 0 ? QString() : key.left(slash);
    account = qmad::rights::withoutTrailingBlanks(slash < 0 ? key : key.mid(slash + 1));
}

// Matches the name typed at the login first, then each other name the directory reported, using
// the same comparison as account keys.
bool AccessReview::sameDomain(const QString& keyDomain, const QString& loginDomain,
                              const QStringList& domainNames) {
    if (qmad::rights::sameAccountKey(keyDomain, loginDomain))
        return true;
    for (const QString& name : domainNames)
        if (qmad::rights::sameAccountKey(keyDomain, name))
            return true;
    return false;
}

bool AccessReview::ofLoggedInDomain(const QString& keyDomain) const {
    return sameDomain(keyDomain, domain_, domainNames_);
}

// Counted again on each call, so it reflects the lines as they stand.
int AccessReview::unknownLines() const {
    return static_cast<int>(std::count_if(lines_.cbegin(), lines_.cend(), [](const ReviewLine& l) {
        return l.state == LineState::Unknown;
    }));
}

// A stored failure takes precedence. Without one, for example 3 Unknown lines give "3 rader med
// okänd status…".
QString AccessReview::error() const {
    if (!error_.isEmpty())
        return error_;
    const int unknown = unknownLines();
    if (unknown > 0)
        return QStringLiteral("%1 rader med okänd status: kontots status kunde inte läsas")
            .arg(unknown);
    return {};
}

// E_ABORT marks the review as stopped and drops the directory text. Any other status keeps the
// text after the heading.
void AccessReview::failed(qmad::adsi::HRESULT status, const QString& text) {
    stopped_ = status == qmad::adsi::E_ABORT;
    error_ = stopped_ ? QStringLiteral("Stoppad innan katalogen hade svarat")
                      : QStringLiteral("Katalogen kunde inte läsas: ") + text;
}

// One query object is reused for all product tables, closed before each new SQL. Any database
// error propagates to the caller.
QVector<ReviewLine> readRightsRows(qmad::db::DbConnection& connection) {
    QVector<ReviewLine> rows;
    qmad::db::DbQuery query(&connection, QStringLiteral("QREVIEWRIGHTS"));
    for (int product = 0; product < qmad::rights::kProductCount; ++product) {
        query.close();
        query.setSql({QStringLiteral("SELECT * FROM ") + qmad::rights::rightsTableOf(product)});
        query.open();
        const int keyField = query.fieldIndex(QStringLiteral("ADUSERORGROUPNAME"));
        if (keyField < 0)
            query.fieldByName(QStringLiteral("ADUSERORGROUPNAME"));  // throws the missing field
        // The type column is optional; where it is missing, userType stays empty.
        const int typeField = query.fieldIndex(QStringLiteral("QMUSERTYPE"));
        // Each flag column is looked up separately and is -1 where the table lacks it. Missing
        // columns and NULL values leave that flag at its default.
        std::array<int, kFlagCount> flagFields{};
        for (int i = 0; i < kFlagCount; ++i)
            flagFields[i] = query.fieldIndex(QString::fromLatin1(kFlagColumns[i]));
        for (query.first(); !query.eof(); query.next()) {
            ReviewLine line;
            line.key = query.value(keyField).toString();
            line.product = product;
            if (typeField >= 0)
                line.userType = query.value(typeField).toString();
            for (int i = 0; i < kFlagCount; ++i)
                if (flagFields[i] >= 0 && !query.value(flagFields[i]).isNull())
                    line.flags[i] = query.value(flagFields[i]).toString();
            rows.append(line);
        }
    }
    query.close();
    return rows;
}

// On a database failure the error is stored, lines stay empty and the directory is never asked.
AccessReview AccessReview::read(qmad::db::DbConnection& connection, const QString& domain) {
    AccessReview review;
    review.domain_ = domain;
    try {
        review.lines_ = readRightsRows(connection);
    } catch (const qmad::db::DbError& e) {
        review.error_ = QStringLiteral("Rättighetstabellerna kunde inte läsas: ") + e.text();
        return review;
    } catch (const std::exception& e) {
        review.error_ =
            QStringLiteral("Rättighetstabellerna kunde inte läsas: ") + QString::fromUtf8(e.what());
        return review;
    }
    review.askDirectory();
    return review;
}

AccessReview AccessReview::fromRows(QVector<ReviewLine> rows, const QString& domain) {
    AccessReview review;
    review.domain_ = domain;
    review.lines_ = std::move(rows);
    review.askDirectory();
    return review;
}

// The first pass resets every line; memberCount -1 means not counted. The extra names query is
// needed only when some key's domain differs from the name typed at the login.
void AccessReview::askDirectory() {
    namespace adsi = qmad::adsi;
    // Every line is unknown until the directory has said what its account is.
    bool otherDomains = false;
    for (ReviewLine& line : lines_) {
        splitKey(line.key, line.domain, line.account);
        line.state = LineState::Unknown;
        line.memberCount = -1;
        otherDomains = otherDomains || !ofLoggedInDomain(line.domain);
    }
    // A key may name the domain by its other name (NetBIOS or DNS, whichever was not typed):
    // the directory tells them (a question for no account costs no search).
    if (otherDomains) {
        // A Facts query with no names, used only to learn the domain's other names.
        adsi::AccountQuery names;
        names.operation = adsi::AccountQuery::Operation::Facts;
        names.domain = domain_;
        adsi::AccountQueryResult answer;
        const adsi::HRESULT hr = adsi::ADsQueryAccounts(names, answer);
        if (adsi::Failed(hr))
            return failed(hr, adsi::ADsStatusText(hr));
        domainNames_ = answer.domainNames;
    }

    // One question for all accounts of the logged-in domain; the others are not asked.
    adsi::AccountQuery facts;
    facts.operation = adsi::AccountQuery::Operation::Facts;
    facts.domain = domain_;
    // This second pass uses the domain names just learnt, so a key written with the other domain
    // name is now treated as the logged-in domain.
    for (ReviewLine& line : lines_) {
        if (!ofLoggedInDomain(line.domain))
            line.state = LineState::AnotherDomain;
        else if (!line.account.isEmpty())
            facts.names.append(line.account);
        else
            line.state = LineState::NotFound;  // "DOMAIN\" names no account
    }
    // With no account to ask about, there is also no group to count.
    if (facts.names.isEmpty())
        return;
    adsi::AccountQueryResult answer;
    const adsi::HRESULT hr = adsi::ADsQueryAccounts(facts, answer);
    if (adsi::Failed(hr))
        return failed(hr, adsi::ADsStatusText(hr));
    // Answers are keyed by the case-folded requested name, so lines with "Anna" and "anna" share
    // one answer. The pointers refer into answer, which lives until this method ends.
    QHash<QString, const adsi::AccountFacts*> byName;
    for (const auto& f : answer.facts)
        byName.insert(f.requested.toCaseFolded(), &f);

    for (ReviewLine& line : lines_) {
        if (line.state != LineState::Unknown)
            continue;
        const auto* f = byName.value(line.account.toCaseFolded());
        if (!f)
            continue;  // not answered: stays unknown
        // An answer with an empty name means the directory has no such account.
        if (f->name.isEmpty()) {
            line.state = LineState::NotFound;
            continue;
        }
        line.kind = f->kind;
        line.kindText = kindTextOf(*f);
        line.displayName = f->displayName;
        line.state = lineStateOf(f->state);
    }
    countGroupMembers();
}

// Only lines that were answered as groups are counted. Unknown lines are skipped because they got
// no kind from the directory.
void AccessReview::countGroupMembers() {
    // A group's line is judged with its members. After the first failure no group is asked
    // again (the directory is gone or the administrator stopped): the rest stay unknown.
    QHash<QString, int> memberCounts;  // by group name, asked once per group
    for (ReviewLine& line : lines_) {
        if (line.kind != LineKind::Group || line.state == LineState::AnotherDomain ||
            line.state == LineState::Unknown)
            continue;
        // Once error_ is set, every later group line is set to Unknown, even when its group's
        // count is already cached.
        if (!error_.isEmpty()) {
            line.state = LineState::Unknown;
            continue;
        }
        const QString group = line.account.toCaseFolded();
        if (!memberCounts.contains(group)) {
            // The count is the size of the effective member list, nested groups resolved by the
            // directory, and is stored under the case-folded group name.
            const GroupMembers members = effectiveMembersOf(domain_, line.account);
            if (!members.error.isEmpty()) {
                failed(members.status, members.error);
                line.state = LineState::Unknown;
                continue;
            }
            memberCounts.insert(group, static_cast<int>(members.members.size()));
        }
        line.memberCount = memberCounts.value(group);
    }
}

}  // namespace qmad::review
