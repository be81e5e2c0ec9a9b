/*
 * Works out how one account reaches each product. rowOf searches the review lines for a product
 * row whose key names the given account in the logged-in domain; effectiveAccessOf tries the
 * account itself first, then each group the directory lists, keeping the shortest chain.
 * askDirectory wraps a single-name directory query and copies any failure into the caller's
 * result. effectiveMembersOf asks for a group's nested members, and accessText turns a
 * ProductAccess into display text.
 */
#include "EffectiveAccess.h"

#include "ADHelper.h"
#include "AccessReview.h"
#include "AccountKey.h"
#include "ProductTables.h"

namespace qmad::review {

namespace {

// The row of a product whose key names `name` in the logged-in domain, or null.
const ReviewLine* rowOf(const QVector<ReviewLine>& lines, int product, const QString& domain,
                        const QStringList& domainNames, const QString& name) {
    // A linear scan that splits each key on every call; the first matching row wins.
    for (const ReviewLine& line : lines) {
        if (line.product != product)
            continue;
        QString keyDomain, account;
        AccessReview::splitKey(line.key, keyDomain, account);
        if (AccessReview::sameDomain(keyDomain, domain, domainNames) &&
            qmad::rights::sameAccountKey(account, name))
            return &line;
    }
    return nullptr;
}

// Asks the directory one question about one account; on failure `error` and `status` say why.
template <typename Result>
bool askDirectory(qmad::adsi::AccountQuery::Operation operation, const QString& domain,
                  const QString& name, qmad::adsi::AccountQueryResult& answer, Result& result) {
    qmad::adsi::AccountQuery query;
    query.operation = operation;
    query.domain = domain;
    // The name is trimmed, so a name with surrounding blanks is asked as written without them.
    query.names = QStringList{name.trimmed()};
    const qmad::adsi::HRESULT hr = qmad::adsi::ADsQueryAccounts(query, answer);
    // On failure, error and status are set and the caller returns the result with nothing else
    // filled in.
    if (qmad::adsi::Failed(hr)) {
        result.error = qmad::adsi::ADsStatusText(hr);
        result.status = hr;
        return false;
    }
    return true;
}

}  // namespace

EffectiveAccess effectiveAccessOf(const QVector<ReviewLine>& lines, const QString& domain,
                                  const QString& account) {
    EffectiveAccess result;
    qmad::adsi::AccountQueryResult answer;
    if (!askDirectory(qmad::adsi::AccountQuery::Operation::Groups, domain, account, answer, result))
        return result;
    result.accountFound = answer.accountFound;
    for (int product = 0; product < qmad::rights::kProductCount; ++product) {
        ProductAccess access;
        access.product = product;
        // The account's own row wins whatever group rows exist.
        if (const ReviewLine* own =
                rowOf(lines, product, domain, answer.domainNames, account.trimmed())) {
            access.how = ProductAccess::How::OwnRow;
            access.key = own->key;
        } else {
            // The groups come shortest chain first.
            for (const auto& membership : answer.groups) {
                if (const ReviewLine* row =
                        rowOf(lines, product, domain, answer.domainNames, membership.group)) {
                    // A later chain replaces the kept one only if it is strictly shorter. With
                    // chains of lengths 1 and 2 the first is kept; of two chains of equal length,
                    // the one listed first stays.
                    if (access.how == ProductAccess::How::ViaGroup &&
                        access.chain.size() <= membership.chain.size())
                        continue;
                    access.how = ProductAccess::How::ViaGroup;
                    access.key = row->key;
                    access.chain = membership.chain;
                }
            }
        }
        result.products.append(access);
    }
    return result;
}

GroupMembers effectiveMembersOf(const QString& domain, const QString& group) {
    GroupMembers result;
    qmad::adsi::AccountQueryResult answer;
    if (!askDirectory(qmad::adsi::AccountQuery::Operation::GroupMembers, domain, group, answer,
                      result))
        return result;
    result.groupFound = answer.accountFound;
    result.members = answer.members;
    // Sorted case-insensitively so the list reads alphabetically whatever order the directory
    // returns.
    result.members.sort(Qt::CaseInsensitive);
    return result;
}

QString accessText(const ProductAccess& access) {
    switch (access.how) {
        case ProductAccess::How::OwnRow:
            return QStringLiteral("Egen rad (%1)").arg(access.key);
        case ProductAccess::How::ViaGroup:
            // For example, chain {A, B} and key "DOM\B" give "Via grupp: A → B (DOM\B)".
            return QStringLiteral("Via grupp: %1 (%2)")
                .arg(access.chain.join(QStringLiteral(" → ")), access.key);
        case ProductAccess::How::None:
            break;
    }
    return QStringLiteral("Ingen åtkomst");
}

}  // namespace qmad::review
