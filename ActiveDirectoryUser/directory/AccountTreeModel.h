#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <vector>

namespace qmad::directory {

// What an entry's image says to the eye, kept for assistive technology (one image stands for
// both disabled and locked, and the service account's image hides either).
enum AccountState : quint8 {
    AccountDisabled = 1,
    AccountLocked = 2,
    AccountServiceAccount = 4,
};

// One entry of the account tree: its text, image index (UserImage), data tag (AccountTag) and
// state (AccountState flags).
struct AccountTreeEntry {
    QString text;
    int image = 0;
    int tag = 0;
    quint8 state = 0;
};

// The entry's kind and state in words, its accessible description: "Användare", with
// ", inaktiverad", ", låst" and ", tjänstekonto" as they apply; "Grupp (<group type>)";
// "Anvisning" for a hint.
QString accessibleDescription(const AccountTreeEntry& entry);

// The account tree's model: a flat list of entries kept in one vector, in the order they were
// added, never sorted. Built for big domains: rows are appended in batches (one insert
// notification per batch), and every entry answers the roles documented with AccountTreeRole
// and Qt::AccessibleDescriptionRole (accessibleDescription()).
class AccountTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    // images: one icon per image index (each shows picture 0 while its entry is selected).
    explicit AccountTreeModel(QList<QIcon> images, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const AccountTreeEntry& entryAt(int row) const { return entries_[static_cast<size_t>(row)]; }
    int entryCount() const { return static_cast<int>(entries_.size()); }

    // Removes every entry.
    void clear();
    // Adds the entries at the end with one insert notification; the vector is emptied.
    void append(std::vector<AccountTreeEntry>& batch);
    void append(AccountTreeEntry entry);
    // Replaces everything with the two hint entries shown before the first search.
    void showHints();

private:
    QList<QIcon> images_;
    std::vector<AccountTreeEntry> entries_;
};

// The two hint entries, in their order.
QString firstHintText();
QString secondHintText();

}  // namespace qmad::directory
