/*
 * Holds the account tree's entries as a flat list model and answers the view's text, icon, tag and
 * accessibility roles. Search batches arrive through append, clear empties the list before a new
 * search, and showHints puts back the two hint rows. Every change goes through Qt's row insert or
 * remove notifications.
 */
#include "AccountTreeModel.h"

#include <utility>

#include "Uqmadusermain.h"

namespace qmad::directory {

QString firstHintText() {
    return QStringLiteral("Fyll i sökrutan ovan och tryck på \"Sök\"");
}

QString secondHintText() {
    return QStringLiteral("Alla objekt i det anslutna Active Directoryt visas här");
}

QString accessibleDescription(const AccountTreeEntry& entry) {
    switch (entry.tag) {
        case AccountTagUser: {
            QString words = QStringLiteral("Användare");
            // The flags are added in a fixed order: a state of 5 (disabled and service account)
            // reads "Användare, inaktiverad, tjänstekonto".
            if (entry.state & AccountDisabled)
                words += QStringLiteral(", inaktiverad");
            if (entry.state & AccountLocked)
                words += QStringLiteral(", låst");
            if (entry.state & AccountServiceAccount)
                words += QStringLiteral(", tjänstekonto");
            return words;
        }
        case AccountTagGroup: {
            // The type stands in the text: "NAME: (type)".
            const qsizetype open = entry.text.indexOf(QLatin1String(": ("));
            const qsizetype close = entry.text.lastIndexOf(u')');
            if (open < 0 || close < open + 3)
                return QStringLiteral("Grupp");
            return QStringLiteral("Grupp (%1)").arg(entry.text.mid(open + 3, close - open - 3));
        }
        default:
            // Hint rows, and any other tag, are described as a hint.
            return QStringLiteral("Anvisning");
    }
}

AccountTreeModel::AccountTreeModel(QList<QIcon> images, QObject* parent)
    : QAbstractListModel(parent), images_(std::move(images)) {}

int AccountTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : entryCount();
}

QVariant AccountTreeModel::data(const QModelIndex& index, int role) const {
    // A row past the end or a column other than 0 answers nothing for every role.
    if (!index.isValid() || index.row() >= entryCount() || index.column() != 0)
        return {};
    const AccountTreeEntry& entry = entryAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return entry.text;
        case Qt::DecorationRole:
            // An image index with no icon shows no picture, while AccountImageRole still returns
            // the index.
            if (entry.image >= 0 && entry.image < images_.size())
                return images_.at(entry.image);
            return {};
        case AccountImageRole:
            return entry.image;
        case AccountTagRole:
            return entry.tag;
        case Qt::AccessibleDescriptionRole:
            return accessibleDescription(entry);
        default:
            return {};
    }
}

Qt::ItemFlags AccountTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Entry texts are not editable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void AccountTreeModel::clear() {
    if (entries_.empty())
        return;
    // Row removal (not a reset) so that the view's selection model reports the lost
    // selection to its listeners.
    beginRemoveRows(QModelIndex(), 0, entryCount() - 1);
    entries_.clear();
    // Gives back the memory of a large listing instead of keeping its capacity.
    entries_.shrink_to_fit();
    endRemoveRows();
}

void AccountTreeModel::append(std::vector<AccountTreeEntry>& batch) {
    if (batch.empty())
        return;
    const int first = entryCount();
    // The new rows follow the old ones: with 10 entries and a batch of 3, rows 10 to 12 are
    // announced.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
    if (entries_.empty()) {
        // With no entries yet, the batch's storage is taken whole and no entry is moved one by
        // one. The batch is left holding the old empty vector.
        entries_.swap(batch);
    } else {
        entries_.insert(entries_.end(), std::make_move_iterator(batch.begin()),
                        std::make_move_iterator(batch.end()));
    }
    endInsertRows();
    // Empties the batch in both branches so that the caller can fill it again for the next flush.
    batch.clear();
}

void AccountTreeModel::append(AccountTreeEntry entry) {
    std::vector<AccountTreeEntry> one;
    one.push_back(std::move(entry));
    append(one);
}

void AccountTreeModel::showHints() {
    clear();
    // Both hint rows use the person image and the hint tag, which accessibleDescription reads as
    // "Anvisning".
    std::vector<AccountTreeEntry> hints{{firstHintText(), UserImagePerson, AccountTagHint},
                                        {secondHintText(), UserImagePerson, AccountTagHint}};
    append(hints);
}

}  // namespace qmad::directory
