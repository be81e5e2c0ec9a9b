#include "AccessReview.h"

#include <QHash>
#include <QSet>

#include "ADHelper.h"
#include "AccountTexts.h"
#include "AdsError.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "EffectiveAccess.h"
#include "ProductTables.h"
#include "RightsKeySet.h"

namespace qmad::review {

namespace {

using qmad::adsi::AccountKind;
using qmad::adsi::AccountState;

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
    }
    return LineState::NotFound;
}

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

void AccessReview::splitKey(const QString& key, QString& domain, QString& account) {
    const qsizetype slash = key.indexOf(QLatin1Char('\\'));
    domain = slash < 0 ? QString() : key.left(slash);
    QString name = slash < 0 ? key : key.mid(slash + 1);
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    account = name.left(end);
}

bool AccessReview::sameDomain(const QString& keyDomain, const QString& loginDomain) {
    return qmad::directory::RightsKeySet::normalized(keyDomain) ==
           qmad::directory::RightsKeySet::normalized(loginDomain);
}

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
        const int typeField = query.fieldIndex(QStringLiteral("QMUSERTYPE"));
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

void AccessReview::askDirectory() {
    // One question for all accounts of the logged-in domain; the others are not asked.
    qmad::adsi::AccountQuery facts;
    facts.operation = qmad::adsi::AccountQuery::Operation::Facts;
    facts.domain = domain_;
    for (ReviewLine& line : lines_) {
        splitKey(line.key, line.domain, line.account);
        line.state = LineState::NotFound;
        line.memberCount = -1;
        if (!sameDomain(line.domain, domain_)) {
            line.state = LineState::AnotherDomain;
            continue;
        }
        if (!line.account.isEmpty())
            facts.names.append(line.account);
    }
    if (facts.names.isEmpty())
        return;
    qmad::adsi::AccountQueryResult answer;
    const qmad::adsi::HRESULT hr = qmad::adsi::ADsQueryAccounts(facts, answer);
    if (qmad::adsi::Failed(hr)) {
        error_ = QStringLiteral("Katalogen kunde inte läsas: ") + qmad::adsi::ADsStatusText(hr);
        return;
    }
    QHash<QString, const qmad::adsi::AccountFacts*> byName;
    for (const auto& f : answer.facts)
        byName.insert(f.requested.toCaseFolded(), &f);

    QHash<QString, int> memberCounts;  // by group name, asked once per group
    for (ReviewLine& line : lines_) {
        if (line.state == LineState::AnotherDomain)
            continue;
        const auto* f = byName.value(line.account.toCaseFolded());
        if (!f || f->name.isEmpty())
            continue;
        line.kind = f->kind;
        line.kindText = kindTextOf(*f);
        line.displayName = f->displayName;
        line.state = lineStateOf(f->state);
        if (line.kind != LineKind::Group)
            continue;
        const QString group = f->name.toCaseFolded();
        if (!memberCounts.contains(group)) {
            const GroupMembers members = effectiveMembersOf(domain_, f->name);
            if (!members.error.isEmpty()) {
                error_ = QStringLiteral("Katalogen kunde inte läsas: ") + members.error;
                return;
            }
            memberCounts.insert(group, static_cast<int>(members.members.size()));
        }
        line.memberCount = memberCounts.value(group);
    }
}

}  // namespace qmad::review
