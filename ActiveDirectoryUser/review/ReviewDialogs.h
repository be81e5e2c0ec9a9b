#pragma once

#include <QDialog>
#include <QStringList>
#include <QVector>

#include "ReviewLine.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace qmad::review {

// "Effektiv åtkomst": per product, how an account reaches it (own row, through which chain
// of groups, or not at all); for a group, its effective user members.
class TfrmEffectiveAccess : public QDialog {
    Q_OBJECT
public:
    TfrmEffectiveAccess(const QVector<ReviewLine>& lines, const QString& domain,
                        const QString& account, bool group, QWidget* parent = nullptr);
    void btnShowClick();

    QLabel* Label1 = nullptr;  // "&Konto:"
    QLineEdit* edAccount = nullptr;
    QPushButton* btnShow = nullptr;
    QPushButton* btnMembers = nullptr;
    QTreeWidget* twAccess = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* btnClose = nullptr;

    void btnMembersClick();

private:
    QVector<ReviewLine> lines_;
    QString domain_;
};

// "Kopiera rättigheter till": the accounts (one name per line) that get the same rows.
class TfrmCopyRights : public QDialog {
    Q_OBJECT
public:
    TfrmCopyRights(const QString& domain, const QString& sourceKey, QWidget* parent = nullptr);
    QStringList accountNames() const;

    QLabel* Label1 = nullptr;
    QPlainTextEdit* memAccounts = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The rights keys of typed account names: the directory's spelling, a group's name in upper
// case (as the account tree's entries give it). Names the directory does not know (or a
// failing directory) are refused with a text each.
void resolveTargetKeys(const QString& domain, const QStringList& names, QStringList& keys,
                       QStringList& refused);

}  // namespace qmad::review
