/*
 * A test window for directory access. Button2 enumerates the user objects of the domain container
 * bound by the main window's login into the combo box. Button1 connects through the directory
 * query provider with the typed domain, name and password, and lists the chosen user's display
 * name and then each group from its memberOf values. Both run under a SearchProgress window whose
 * "Stoppa" ends them, keeps what was listed so far, and explains a partial result in a state line.
 * ADOQuery1 and ADOQuery2 share ADOConnection1, and all three are closed when the dialog finishes
 * or is destroyed.
 */
#include "Utestaduser.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include "ADHelper.h"
#include "AccessibleNames.h"
#include "DirectoryOptions.h"
#include "DirectoryWait.h"
#include "DomainContainer.h"
#include "DsConnection.h"
#include "DsConnectionString.h"
#include "DsError.h"
#include "DsQuery.h"
#include "IniFile.h"
#include "ListingOutcome.h"
#include "Messages.h"
#include "PasswordEcho.h"
#include "SearchProgress.h"
#include "TestAdQueries.h"
#include "Uqmadusermain.h"

namespace qmad::account {
// Shown, with the exception text, when connecting or the first two queries fail.
const char kRetrieveFailed[] = "Det gick inte att hämta information om AD-användaren!";
// Shown by Button2 when the main window has no bound domain container.
const char kNoDomainContainer[] =
    "Ingen domän är inloggad. Logga in i domänen i huvudfönstret innan användarna listas.";
}  // namespace qmad::account

using namespace qmad::adsi;
using namespace qmad::account;
using qmad::directory::ShowListLine;

namespace {

QLabel* label(const QString& caption, const char* name, QWidget* parent, int x, int y) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

QLineEdit* edit(const char* name, QWidget* parent, int x, int y, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, width, 21);
    return e;
}

QLabel* stateLine(const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    l->setContentsMargins(8, 2, 8, 2);
    l->setVisible(false);
    return l;
}

}  // namespace

TfrmTestAdUser::TfrmTestAdUser(TfrmQMADUserMain* mainWindow, QWidget* parent)
    : QDialog(parent ? parent : mainWindow), main_(mainWindow) {
    buildWindow();
    // Owned by the dialog through Qt parenting; both queries run over this one connection.
    ADOConnection1 = new qmad::dsquery::DsConnection(this);
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    ADOQuery1 = new qmad::dsquery::DsQuery(ADOConnection1, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2 = new qmad::dsquery::DsQuery(ADOConnection1, this);
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));

    ConnectGuarded(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    ConnectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

// Also closes on destruction, for a window that is destroyed without done() having run.
TfrmTestAdUser::~TfrmTestAdUser() {
    FormClose();
}

void TfrmTestAdUser::buildWindow() {
    setObjectName(QStringLiteral("frmTestAdUser"));
    setWindowTitle(QStringLiteral("Active Directory Testprogram version 1.1"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(449, 345);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Fixed height; the list below gets the layout's stretch, so resizing the window grows only
    // the list.
    Panel1->setFixedHeight(101);
    Panel1->setMinimumWidth(449);
    Label1 = label(QStringLiteral("Domain:"), "Label1", Panel1, 8, 4);
    Edit1 = edit("Edit1", Panel1, 8, 20, 100);
    Label3 = label(QStringLiteral("AD-Username:"), "Label3", Panel1, 114, 4);
    Edit3 = edit("Edit3", Panel1, 114, 20, 100);
    Label4 = label(QStringLiteral("AD-Password:"), "Label4", Panel1, 220, 4);
    Edit4 = edit("Edit4", Panel1, 220, 20, 98);
    qmad::app::setAsteriskEcho(Edit4);
    Button2 = new QPushButton(QStringLiteral("Search/retrieve list -->"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(8, 46, 150, 25);
    Button2->setAutoDefault(false);
    Label5 = label(QStringLiteral("Selection:"), "Label5", Panel1, 8, 78);
    Edit2 = edit("Edit2", Panel1, 66, 75, 92);
    Label2 = label(QStringLiteral("AD-User to retrieve info about:"), "Label2", Panel1, 166, 52);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setGeometry(166, 70, 275, 22);
    Button1 = new QPushButton(QStringLiteral("Retrieve information"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(324, 2, 117, 44);
    Button1->setAutoDefault(false);
    layout->addWidget(Panel1);

    // Lines that say when a list is not the whole answer; hidden otherwise.
    lblUserListState = stateLine("lblUserListState", this);
    layout->addWidget(lblUserListState);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(ListBox1, 1);
    lblGroupListState = stateLine("lblGroupListState", this);
    layout->addWidget(lblGroupListState);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(8, 8, 8, 8);
    bottom->addStretch(1);
    BitBtn5 = new QPushButton(QStringLiteral("&Close"), Panel2);
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    BitBtn5->setAutoDefault(false);
    bottom->addWidget(BitBtn5);
    layout->addWidget(Panel2);

    qmad::app::nameByLabel(Label1, Edit1);
    qmad::app::nameByLabel(Label3, Edit3);
    qmad::app::nameByLabel(Label4, Edit4);
    qmad::app::nameByLabel(Label5, Edit2);
    qmad::app::nameByLabel(Label2, ComboBox1);
    // The result list has no label of its own.
    ListBox1->setAccessibleName(QStringLiteral("Information om användaren"));

    setTabOrder(Edit1, Edit3);
    setTabOrder(Edit3, Edit4);
    setTabOrder(Edit4, Button2);
    setTabOrder(Button2, Edit2);
    setTabOrder(Edit2, ComboBox1);
    setTabOrder(ComboBox1, Button1);
    setTabOrder(Button1, ListBox1);
    setTabOrder(ListBox1, BitBtn5);

    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmTestAdUser::FormCreate() {
    ComboBox1->clear();
}

void TfrmTestAdUser::Button2Click() {
    const std::shared_ptr<IADsContainer> container = qmad::directory::DomainContainerOf(*main_);
    if (!container) {
        // No login has bound a domain (or the last one failed): nothing to enumerate.
        ShowInfo(QString::fromUtf8(kNoDomainContainer));
        return;
    }
    ComboBox1->clear();
    // The earlier state line is reset along with the list before a new search.
    ShowListLine(lblUserListState, ComboBox1, {});
    // The filter narrows the enumeration to users; listUser still checks each object's class.
    AdsCheck(container->put_Filter({QStringLiteral("user")}));

    qmad::directory::SearchProgress progress(
        this, {QStringLiteral("Sök"), QStringLiteral("Söker användare i domänen..."), true});
    // examined counts every object handed over, listed or not. callbackFailed tells an error
    // raised while listing one user apart from one raised by the enumeration itself.
    int examined = 0;
    bool callbackFailed = false;
    bool stopped = false;
    QString incompleteCause;
    try {
        qmad::directory::DirectoryWait wait(progress);
        EnumerateContainer(container, [&](const std::shared_ptr<IADs>& object) {
            // The progress window shows how many users are listed against how many objects were
            // examined.
            if (progress.tickDue())
                progress.tick(ComboBox1->count(), examined);
            if (progress.stopRequested())
                throw EnumerationStopped();
            ++examined;
            try {
                listUser(object);
            } catch (...) {
                // Marked before rethrowing, so the AdsError handler below can tell where the
                // failure came from.
                callbackFailed = true;
                throw;
            }
        });
    } catch (const EnumerationStopped&) {
        stopped = true;  // with "Stoppa": what was listed stays
    } catch (const AdsError& error) {
        // An error from listing one user, unless it is an abort, passes out once the progress
        // window is closed; the combo box keeps what was added.
        if (callbackFailed && error.status() != E_ABORT) {
            progress.finish();
            throw;
        }
        // E_ABORT is taken as "Stoppa" during a blocking call. Any other enumeration error leaves
        // the list incomplete with its cause, which falls back to the status text when the error
        // has none.
        stopped = error.status() == E_ABORT;
        if (!stopped)
            incompleteCause = error.text().isEmpty() ? ADsStatusText(error.status()) : error.text();
    } catch (...) {
        progress.finish();
        throw;
    }
    progress.finish();
    // The first entry is selected, so Button1 has an account to read.
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
    using qmad::directory::ListKind;
    // At most one state line applies: stopped is set only by a stop or E_ABORT, and a cause is set
    // only when not stopped.
    if (stopped)
        ShowListLine(lblUserListState, ComboBox1,
                     qmad::directory::StoppedListLine(ListKind::Users, ComboBox1->count()));
    if (!incompleteCause.isEmpty()) {
        ShowListLine(lblUserListState, ComboBox1,
                     qmad::directory::IncompleteListLine(ListKind::Users, ComboBox1->count()),
                     incompleteCause);
        // An incomplete list also gets a message box with the count and the cause.
        ShowInfo(qmad::directory::IncompleteListText(ComboBox1->count(), incompleteCause));
    }
}

void TfrmTestAdUser::listUser(const std::shared_ptr<IADs>& object) {
    QString className;
    AdsCheck(object->get_Class(className));
    // The class name is compared exactly, so only "User" objects are listed.
    if (className != QLatin1String("User"))
        return;
    QString name;
    AdsCheck(object->get_Name(name));
    const QString filter = Edit2->text();
    // The filter is applied to the account name before the user object is bound; for example,
    // filter "DOE" keeps "jdoe".
    if (NameFilterOn(filter) && !MatchesNameFilter(name, filter))
        return;
    const QString path = QStringLiteral("WinNT://") + main_->Edit3->text() + u'/' + name;
    std::shared_ptr<IADsUser> user;
    const HRESULT status = ADsGetObject(path, user);
    // An abort with no object means "Stoppa" while binding; it becomes the same stop as one
    // between users.
    if (!user && status == E_ABORT)
        throw EnumerationStopped();  // "Stoppa" while the user was being read
    // Any other failure becomes an AdsError naming the user and the path; because it comes from
    // this callback, Button2Click passes it out.
    if (!user)
        throw AdsError(status, QStringLiteral("Användaren %1 kunde inte läsas i katalogen (%2): %3")
                                   .arg(name, path, ADsStatusText(status)));
    QString fullName;
    AdsCheck(user->get_FullName(fullName));
    ComboBox1->addItem(UserEntryText(name, fullName));
}

void TfrmTestAdUser::Button1Click() {
    // Empty when the combo box is empty or its text has no ":".
    const QString account = AccountNameOfEntry(ComboBox1->currentText());
    // A slow controller keeps the window painted, shows the progress window after a moment,
    // and "Stoppa" gives the retrieval up.
    qmad::directory::SearchProgress progress(
        this, {QStringLiteral("Hämta information"),
               QStringLiteral("Hämtar information om användaren..."), false});
    // During slow calls the connection asks the progress window whether to keep waiting.
    ADOConnection1->setWaitHook([&progress] { return progress.keepWaiting(); });
    // The hook captures progress by reference, so it is removed on every exit before progress goes
    // out of scope.
    const auto noHook = qScopeGuard([this] { ADOConnection1->setWaitHook({}); });
    try {
        ADOQuery1->close();
        // Closed and rebuilt on each click, so the domain, name, password and ini options in
        // effect now are the ones used.
        ADOConnection1->close();
        ADOConnection1->setLoginPrompt(false);
        ADOConnection1->setConnectionString(
            qmad::dsquery::BuildDsConnectionString(Edit4->text(), Edit3->text()));
        ADOConnection1->setDomain(Edit1->text());
        ADOConnection1->setDirectoryOptions(ReadDirectoryOptions(qmad::app::iniFilePath()));
        ADOConnection1->open();

        ADOQuery1->clearSql();
        // The list is cleared only after the connection opened, so a failed connect leaves the
        // earlier result shown.
        ListBox1->clear();
        ShowListLine(lblGroupListState, ListBox1, {});

        ADOQuery1->setSql(DisplayNameQuery(Edit1->text(), account));
        ADOQuery1->open();
        ListBox1->addItem(ADOQuery1->fieldByName(QStringLiteral("displayname")).asString());
        ADOQuery1->close();

        ADOQuery1->setSql(MemberOfQuery(Edit1->text(), account));
        // ADOQuery1 stays open on the memberOf row for appendGroups to read.
        ADOQuery1->open();
    } catch (...) {
        progress.finish();
        if (!progress.stopRequested())  // given up with "Stoppa": no message
            ShowInfo(QString::fromUtf8(kRetrieveFailed) + QStringLiteral("\r\r") +
                     CurrentExceptionText());
        return;
    }
    // Outside the try: appendGroups handles its own failures and marks the list instead of showing
    // a message.
    appendGroups(progress);
    progress.finish();
}

void TfrmTestAdUser::appendGroups(const qmad::directory::SearchProgress& progress) {
    std::optional<qmad::dsquery::DsArray> groups;
    try {
        // Field 0 is the only column MemberOfQuery selects.
        groups = ADOQuery1->field(0).asArray();
    } catch (...) {
        return;  // no memberOf value: a member of no group
    }
    // A lookup that fails (the directory stops answering, "Stoppa") ends the groups; the
    // lines so far stand, and the line under the list says they are not all.
    using qmad::directory::ListKind;
    int listed = 0;
    try {
        for (int i = groups->lowBound(); i <= groups->highBound(); ++i) {
            if (progress.stopRequested())
                throw EnumerationStopped();
            // Values without "CN=" or a comma are skipped without a lookup.
            const std::optional<QString> group = GroupNameOfMember(groups->at(i));
            if (!group)
                continue;
            ADOQuery2->setSql(GroupQuery(Edit1->text(), *group));
            // One query per group; every row it returns becomes a line "sAMAccountName: name", and
            // listed counts those lines for the state line.
            ADOQuery2->open();
            for (ADOQuery2->first(); !ADOQuery2->eof(); ADOQuery2->next()) {
                ListBox1->addItem(
                    ADOQuery2->fieldByName(QStringLiteral("sAMAccountName")).asString() +
                    QStringLiteral(": ") +
                    ADOQuery2->fieldByName(QStringLiteral("name")).asString());
                ++listed;
            }
            ADOQuery2->close();
        }
    } catch (...) {
        // The failed group's query may still be open, so it is closed here.
        ADOQuery2->close();
        // A stop request decides between the stopped note and the incomplete note; the incomplete
        // note carries the exception text as its cause.
        if (progress.stopRequested()) {
            ShowListLine(lblGroupListState, ListBox1,
                         qmad::directory::StoppedListLine(ListKind::Groups, listed));
        } else {
            ShowListLine(lblGroupListState, ListBox1,
                         qmad::directory::IncompleteListLine(ListKind::Groups, listed),
                         CurrentExceptionText());
        }
    }
}

void TfrmTestAdUser::FormClose() {
    // The queries are closed before the connection they use.
    ADOQuery1->close();
    ADOQuery2->close();
    ADOConnection1->close();
}

void TfrmTestAdUser::done(int result) {
    // done() runs for Close, Escape and the title-bar button alike, so every way out closes the
    // directory connection before exec() returns.
    FormClose();
    QDialog::done(result);
}
