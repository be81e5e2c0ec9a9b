/*
 * Two dialogs and a name resolver for the rights review. TfrmEffectiveAccess reads an account or
 * group name from its edit box and asks the directory behind a waiting indicator. For an account
 * it asks how that account reaches each product, given the review lines it holds; for a group it
 * asks for the group's effective members. The answer fills the tree, and a plain-text line below
 * it gives the outcome. TfrmCopyRights collects names one per line, and resolveTargetKeys turns
 * such names into domain-qualified rights keys with one directory query, giving a refusal text for
 * each name that cannot become a key.
 */
#include "ReviewDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ADHelper.h"
#include "AccessReview.h"
#include "AccountTexts.h"
#include "AnsiAccountKey.h"
#include "DirectoryQuestion.h"
#include "EffectiveAccess.h"
#include "NamedWidget.h"
#include "ProductTables.h"

namespace qmad::review {

// The review lines and the domain are kept by value, so every later click queries against the same
// set of lines the dialog was opened with.
TfrmEffectiveAccess::TfrmEffectiveAccess(const QVector<ReviewLine>& lines, const QString& domain,
                                         const QString& account, bool group, QWidget* parent)
    : QDialog(parent), lines_(lines), domain_(domain) {
    setObjectName(QStringLiteral("TfrmEffectiveAccess"));
    setWindowTitle(QStringLiteral("Effektiv åtkomst"));
    setAccessibleName(windowTitle());
    resize(700, 360);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Label1 = named(new QLabel(QStringLiteral("&Konto:"), this), "Label1", QStringLiteral("Konto"));
    edAccount = named(new QLineEdit(account, this), "edAccount", QStringLiteral("Konto"));
    // With the label's "&K" mnemonic, Alt+K moves focus into the edit box.
    Label1->setBuddy(edAccount);
    btnShow = named(new QPushButton(QStringLiteral("&Visa åtkomst"), this), "btnShow",
                    QStringLiteral("Visa åtkomst"));
    btnMembers = named(new QPushButton(QStringLiteral("Visa &medlemmar"), this), "btnMembers",
                       QStringLiteral("Visa gruppens medlemmar"));
    top->addWidget(Label1);
    top->addWidget(edAccount, 1);
    top->addWidget(btnShow);
    top->addWidget(btnMembers);
    layout->addLayout(top);
    twAccess = named(new QTreeWidget(this), "twAccess", QStringLiteral("Åtkomst per produkt"));
    twAccess->setHeaderLabels({QStringLiteral("Produkt / medlem"), QStringLiteral("Åtkomst")});
    twAccess->setRootIsDecorated(false);
    layout->addWidget(twAccess, 1);
    lblResult = named(new QLabel(this), "lblResult", QStringLiteral("Resultat"));
    // Plain text, so an account name the user typed is shown as written and never read as markup.
    lblResult->setTextFormat(Qt::PlainText);
    layout->addWidget(lblResult);
    btnClose =
        named(new QPushButton(QStringLiteral("Stäng"), this), "btnClose", QStringLiteral("Stäng"));
    layout->addWidget(btnClose, 0, Qt::AlignRight);
    // As the default button, Enter in the edit box runs the access query.
    btnShow->setDefault(true);
    connect(btnShow, &QPushButton::clicked, this, [this] { btnShowClick(); });
    connect(btnMembers, &QPushButton::clicked, this, [this] { btnMembersClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Opened with a name, the dialog runs its query in the constructor, before it is shown. group
    // picks the members query, otherwise the access query. With an empty name the tree stays empty
    // until a button is clicked.
    if (!account.isEmpty()) {
        if (group)
            btnMembersClick();
        else
            btnShowClick();
    }
}

namespace {

// E_ABORT means the question was stopped before any answer came, so no error text is added. Any
// other status appends the directory's error text after the colon.
QString incompleteResult(qmad::adsi::HRESULT status, const QString& error) {
    return status == qmad::adsi::E_ABORT
               ? QStringLiteral("Ofullständigt: stoppad innan katalogen hade svarat")
               : QStringLiteral("Ofullständigt: katalogen kunde inte läsas: ") + error;
}

}  // namespace

void TfrmEffectiveAccess::btnShowClick() {
    // Cleared first, so an empty name or a failed query never leaves the previous account's rows
    // under the new name.
    twAccess->clear();
    const QString account = edAccount->text().trimmed();
    if (account.isEmpty())
        return;
    // The lambda captures by reference; its result is what askDirectoryWaiting returns here.
    const EffectiveAccess access =
        askDirectoryWaiting(progressOwner(this), windowTitle(),
                            QStringLiteral("Frågar katalogen om kontots grupper..."),
                            [&] { return effectiveAccessOf(lines_, domain_, account); });
    // Any error text makes the answer incomplete. No product rows are shown then, only the reason.
    if (!access.error.isEmpty()) {
        showReadable(lblResult, incompleteResult(access.status, access.error));
        return;
    }
    // One row per product in the answer: the product's name and accessText's description of how it
    // is reached.
    for (const ProductAccess& p : access.products)
        new QTreeWidgetItem(twAccess, {qmad::rights::productName(p.product), accessText(p)});
    showReadable(lblResult, access.accountFound
                                ? QStringLiteral("Åtkomst för %1").arg(account)
                                : QStringLiteral("%1 finns inte i katalogen").arg(account));
}

void TfrmEffectiveAccess::btnMembersClick() {
    twAccess->clear();
    const QString group = edAccount->text().trimmed();
    if (group.isEmpty())
        return;
    const GroupMembers members =
        askDirectoryWaiting(progressOwner(this), windowTitle(),
                            QStringLiteral("Frågar katalogen om gruppens medlemmar..."),
                            [&] { return effectiveMembersOf(domain_, group); });
    // A failed member query shows only the reason, like the access query, and adds no rows.
    if (!members.error.isEmpty()) {
        showReadable(lblResult, incompleteResult(members.status, members.error));
        return;
    }
    for (const QString& m : members.members)
        new QTreeWidgetItem(twAccess, {m, QStringLiteral("Medlem")});
    // The count comes from the members list itself. For example, three names give "G har 3
    // effektiva medlemmar".
    showReadable(
        lblResult,
        members.groupFound
            ? QStringLiteral("%1 har %2 effektiva medlemmar").arg(group).arg(members.members.size())
            : QStringLiteral("%1 finns inte i katalogen").arg(group));
}

TfrmCopyRights::TfrmCopyRights(const QString& domain, const QString& sourceKey, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmCopyRights"));
    setWindowTitle(QStringLiteral("Kopiera rättigheter till..."));
    setAccessibleName(QStringLiteral("Kopiera rättigheter till"));
    auto* layout = new QVBoxLayout(this);
    // A single arg(domain, sourceKey) call fills %1 and %2 together, so a percent sign inside the
    // domain is not substituted a second time.
    Label1 = named(new QLabel(QStringLiteral("&Konton i %1 som får samma rättigheter som %2 "
                                             "(ett namn per rad):")
                                  .arg(domain, sourceKey),
                              this),
                   "Label1", QStringLiteral("Konton"));
    // The domain and key come from data, so they are shown literally.
    Label1->setTextFormat(Qt::PlainText);
    memAccounts = named(new QPlainTextEdit(this), "memAccounts", QStringLiteral("Konton"));
    // Tab moves to the next control instead of typing a tab, so the keyboard can reach OK.
    memAccounts->setTabChangesFocus(true);
    Label1->setBuddy(memAccounts);
    layout->addWidget(Label1);
    layout->addWidget(memAccounts, 1);
    auto* buttons = new QHBoxLayout;
    btnOk = named(new QPushButton(QStringLiteral("OK"), this), "btnOk", QStringLiteral("OK"));
    btnCancel = named(new QPushButton(QStringLiteral("Avbryt"), this), "btnCancel",
                      QStringLiteral("Avbryt"));
    btnOk->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Splits on newlines, trims each line, and drops blank lines and repeats that differ only in case.
// The first spelling is kept: "anna", " Anna ", "", "bo" give ["anna", "bo"].
QStringList TfrmCopyRights::accountNames() const {
    QStringList names;
    for (const QString& line : memAccounts->toPlainText().split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

void resolveTargetKeys(const QString& domain, const QStringList& names, QStringList& keys,
                       QStringList& refused) {
    // Both outputs are cleared, so they reflect only this call.
    keys.clear();
    refused.clear();
    // With no names, no query is made and both lists stay empty.
    if (names.isEmpty())
        return;
    qmad::adsi::AccountQuery query;
    query.operation = qmad::adsi::AccountQuery::Operation::Facts;
    query.domain = domain;
    query.names = names;
    qmad::adsi::AccountQueryResult answer;
    // All names go to the directory in one Facts query.
    const qmad::adsi::HRESULT hr = qmad::adsi::ADsQueryAccounts(query, answer);
    // A stopped or failed query yields a single refusal and no keys, however many names were asked
    // for.
    if (hr == qmad::adsi::E_ABORT) {
        refused << QStringLiteral("Stoppad innan katalogen hade svarat");
        return;
    }
    if (qmad::adsi::Failed(hr)) {
        refused << QStringLiteral("Katalogen kunde inte läsas: ") + qmad::adsi::ADsStatusText(hr);
        return;
    }
    for (const auto& f : answer.facts) {
        // An empty name in a fact means the directory did not know the requested name. It is
        // reported in the spelling the user typed.
        if (f.name.isEmpty()) {
            refused
                << QStringLiteral("%1 finns inte i katalogen och hoppades över").arg(f.requested);
            continue;
        }
        // Group names are upper-cased and user names keep the directory's spelling. For example,
        // domain "D" and group "Staff" give the key "D\STAFF".
        const QString name = f.kind == qmad::adsi::AccountKind::Group
                                 ? qmad::directory::AnsiUpperCase(f.name)
                                 : f.name;
        // A key the 8-bit key column cannot hold would be stored as "?" and never found.
        const QString key = domain + QLatin1Char('\\') + name;
        // A non-empty refusal means the key cannot be stored for a grant. The reason is kept and
        // the key is left out.
        const QString refusal = qmad::rights::AnsiKeyRefusal(key, qmad::rights::AnsiKeyUse::Grant);
        if (!refusal.isEmpty()) {
            refused << refusal;
            continue;
        }
        keys << key;
    }
}

}  // namespace qmad::review
