#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "AdsStatus.h"
#include "ReviewLine.h"

namespace qmad::review {

// How one account reaches one product.
struct ProductAccess {
    enum class How { None, OwnRow, ViaGroup };
    int product = 0;
    How how = How::None;
    QString key;        // the rights row that gives it
    QStringList chain;  // ViaGroup: the groups from the account's own group to the row's group
};

struct EffectiveAccess {
    bool accountFound = false;
    QVector<ProductAccess> products;                // one per product, in product order
    QString error;                                  // a directory failure; then nothing else is set
    qmad::adsi::HRESULT status = qmad::adsi::S_OK;  // E_ABORT: stopped by the administrator
};

// The access of `account` (a name of the logged-in domain) to every product: its own rights
// row first, else the shortest group chain to a group with a row. The nesting comes from the
// directory in one query for the account; rows whose key names the domain by either of its
// names count.
EffectiveAccess effectiveAccessOf(const QVector<ReviewLine>& lines, const QString& domain,
                                  const QString& account);

// The user accounts a group gives its rights to, nested groups included (one query).
struct GroupMembers {
    bool groupFound = false;
    QStringList members;
    QString error;
    qmad::adsi::HRESULT status = qmad::adsi::S_OK;  // E_ABORT: stopped by the administrator
};
GroupMembers effectiveMembersOf(const QString& domain, const QString& group);

QString accessText(const ProductAccess& access);

}  // namespace qmad::review
