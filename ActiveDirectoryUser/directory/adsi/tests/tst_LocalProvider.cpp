// This machine's accounts through the directory module, on passwd/group/shadow fixture files.

#include <QCoreApplication>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

#include "ADHelper.h"

using namespace qmad::adsi;

namespace {

// "S3cret!pw" and "Other pw"
const char* kSha512 =
    "$6$Qm4dSalt$nNjKq3ctaL4s.MowwJ2qMfpGk5.wvShcdsJYDvCW9wZqNsWe4WouQxOq84OejSxQ7H3a."
    "m2K67F3SXMmTqIiP.";
const char* kSha256 = "$5$Qm4dSalt$m0LTb5pMPJZxoc6uejqW67dGdYFtjXJNvFY90QLNDQ/";

struct Listed {
    QString name, className, fullName;
    bool disabled = false, locked = false;
    int groupType = 0;
};

QString host() {
    return QSysInfo::machineHostName();
}

}  // namespace

class TestLocalProvider : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // A failed open records the failure and leaves only this helper, so the calling setup goes on.
    // The QFile destructor closes the file and flushes the text.
    void write(const QString& name, const QByteArray& text) {
        QFile f(dir_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Only the shadow path can be changed, so a test can point it at a missing file while the
    // passwd and group paths stay on the fixtures.
    DirectoryOptions fixtureOptions(const QString& shadow = QStringLiteral("shadow")) {
        DirectoryOptions o;
        o.localPasswdFile = dir_.filePath("passwd");
        o.localGroupFile = dir_.filePath("group");
        o.localShadowFile = dir_.filePath(shadow);
        return o;
    }

    // Returns an empty list when the container cannot be bound, instead of failing, so callers see
    // the mistake as wrong counts. Entries keep the order the container enumerates them in.
    QVector<Listed> list(const QStringList& filter) {
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsGetObject(QStringLiteral("WinNT://") + host(), container);
        if (hr != S_OK || !container)
            return {};
        // The filter names classes, and the match ignores case: the listing test asks for "user"
        // and gets back entries whose class is "User".
        AdsCheck(container->put_Filter(filter));
        QVector<Listed> listed;
        EnumerateContainer(container, [&](const std::shared_ptr<IADs>& o) {
            Listed l;
            AdsCheck(o->get_Name(l.name));
            AdsCheck(o->get_Class(l.className));
            // Any class other than "User" is read as a group.
            if (l.className == "User") {
                // As the account tree does it: bind the user by its path.
                std::shared_ptr<IADsUser> user;
                AdsCheck(ADsGetObject("WinNT://" + host() + "/" + l.name, user));
                AdsCheck(user->get_FullName(l.fullName));
                AdsCheck(user->get_AccountDisabled(l.disabled));
                AdsCheck(user->get_IsAccountLocked(l.locked));
            } else {
                auto group = queryInterface<IADsGroup>(o);
                // A failed check here returns only from the lambda, so that entry is skipped, not
                // appended.
                QVERIFY(group);
                QVariant type;
                AdsCheck(group->Get("groupType", type));
                l.groupType = type.toInt();
            }
            listed.append(l);
        });
        return listed;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Shadow dates count days since the epoch. The "gone" entry expires at today - 1: on day
        // 20000 it gets 19999, so it is always expired, whatever day the test runs.
        const long today = static_cast<long>(std::time(nullptr) / 86400);
        // The passwd fixture covers a GECOS field with commas (anna), a non-ASCII name (åsa) and
        // an empty GECOS (bo). The primary gids 0 and 1000 line up with the "root" and "Lab Staff"
        // groups.
        write("passwd",
              "root:x:0:0:root:/root:/bin/bash\n"
              "anna:x:1000:1000:Anna Svensson,Room 12,555-1234,,:/home/anna:/bin/bash\n"
              "åsa:x:1001:1001:Åsa Öberg:/home/asa:/bin/bash\n"
              "bo:x:1002:1002::/home/bo:/bin/sh\n"
              "locked:x:1003:1003:Locked Out:/home/locked:/bin/sh\n"
              "gone:x:1004:1004:Expired User:/home/gone:/bin/sh\n");
        // The root group lists no members, so any member it has must come from a passwd primary
        // gid.
        write("group", "root:x:0:\nusers:x:100:anna,bo\nLab Staff:x:1000:anna\n");
        // Shadow fields are name:hash:lastchg:min:max:warn:inactive:expire. root and bo have "*"
        // in place of a hash. locked has "!" in front of a real hash. gone has only the expire
        // field set.
        write("shadow", QByteArray("root:*:19000:0:99999:7:::\n") + "anna:" + kSha512 +
                            ":19000:0:99999:7:::\n" + "åsa:" + kSha256 + ":19000:0:99999:7:::\n" +
                            "bo:*:19000:0:99999:7:::\n" + "locked:!" + kSha512 +
                            ":19000:0:99999:7:::\n" + "gone:" + kSha512 +
                            ":19000:0:99999:7::" + QByteArray::number(today - 1) + ":\n");
        // The library must be bound before its availability is checked or it is configured.
        ADsBindLibrary();
        QVERIFY(ADsAvailable());
        ADsConfigure(fixtureOptions());
    }
    void cleanupTestCase() {
        // Default options are restored before the library is released.
        ADsConfigure(DirectoryOptions());
        ADsReleaseLibrary();
    }

    void listsUsersThenGroupsWithTheirProperties() {
        // Users are expected in passwd order, then groups in group-file order.
        const QVector<Listed> listed = list({"user", "Group"});
        QStringList names;
        for (const Listed& l : listed)
            names << l.className + ":" + l.name;
        QCOMPARE(names, (QStringList{"User:root", "User:anna", "User:åsa", "User:bo", "User:locked",
                                     "User:gone", "Group:root", "Group:users", "Group:Lab Staff"}));
        QCOMPARE(listed[1].fullName, QStringLiteral("Anna Svensson"));  // GECOS up to the comma
        QCOMPARE(listed[2].fullName, QStringLiteral("Åsa Öberg"));
        QCOMPARE(listed[3].fullName, QString());
        QVERIFY(!listed[1].disabled && !listed[1].locked);
        // The "!" prefix shows as locked but not disabled. A past expire date shows as disabled
        // but not locked.
        QVERIFY(listed[4].locked && !listed[4].disabled);
        QVERIFY(listed[5].disabled && !listed[5].locked);
        // All three fixture groups report a groupType of 4.
        for (int i = 6; i < 9; ++i)
            QCOMPARE(listed[i].groupType, 4);
    }

    // The review's questions about this machine's accounts: facts of several at once, a
    // user's groups (the primary one from passwd included) and a group's members.
    void accountQuestions_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("answer");
        const int facts = int(AccountQuery::Operation::Facts);
        // "ANNA" is answered under the stored name "anna", and the later "anna" adds no second
        // entry. So six names give five answers, and "nobody" gets an empty name with an unknown
        // kind.
        QTest::newRow("facts") << facts
                               << QStringList{"ANNA", "locked", "gone", "users", "nobody", "anna"}
                               << QStringList{"anna:user:0", "locked:user:2", "gone:user:3",
                                              "users:group:0", ":unknown:5"};
        // Lab Staff is anna's primary group (gid 1000) and also lists her, yet it appears once.
        QTest::newRow("groups of a user")
            << int(AccountQuery::Operation::Groups) << QStringList{"anna"}
            << QStringList{"Lab Staff", "users"};
        QTest::newRow("members of a group") << int(AccountQuery::Operation::GroupMembers)
                                            << QStringList{"Lab Staff"} << QStringList{"anna"};
        // root gets in here only through its passwd gid 0, because the group line lists nobody.
        QTest::newRow("members with the group as their primary one")
            << int(AccountQuery::Operation::GroupMembers) << QStringList{"root"}
            << QStringList{"root"};
        // An unknown account gives an empty answer and accountFound false.
        QTest::newRow("no such account")
            << int(AccountQuery::Operation::Groups) << QStringList{"nobody"} << QStringList{};
    }
    void accountQuestions() {
        QFETCH(int, operation);
        QFETCH(QStringList, names);
        QFETCH(QStringList, answer);
        AccountQuery query;
        query.operation = AccountQuery::Operation(operation);
        query.domain = host();
        query.names = names;
        AccountQueryResult result;
        QCOMPARE(ADsQueryAccounts(query, result), S_OK);
        QStringList got;
        for (const AccountFacts& f : result.facts)
            got << QStringLiteral("%1:%2:%3")
                       .arg(f.name, f.kind == AccountKind::User    ? "user"
                                    : f.kind == AccountKind::Group ? "group"
                                                                   : "unknown")
                       .arg(int(f.state));
        for (const GroupMembership& g : result.groups)
            got << g.group;
        got << result.members;
        // The facts answer keeps the order of the names asked. The other answers are sorted,
        // because their order is not asserted, and only they are checked for accountFound.
        if (query.operation != AccountQuery::Operation::Facts) {
            got.sort();
            QCOMPARE(result.accountFound, !answer.isEmpty());
        }
        QCOMPARE(got, answer);
    }

    void filterSelectsTheClasses_data() {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("groups");
        // The passwd fixture has 6 lines and the group fixture has 3. An empty filter lists both
        // classes, and an unknown class lists nothing.
        QTest::newRow("user") << QStringList{"user"} << 6 << 0;
        QTest::newRow("Group") << QStringList{"Group"} << 0 << 3;
        QTest::newRow("no filter: all") << QStringList{} << 6 << 3;
        QTest::newRow("unknown class: nothing") << QStringList{"printQueue"} << 0 << 0;
    }
    void filterSelectsTheClasses() {
        QFETCH(QStringList, filter);
        QFETCH(int, users);
        QFETCH(int, groups);
        int u = 0, g = 0;
        for (const Listed& l : list(filter))
            (l.className == "User" ? u : g)++;
        QCOMPARE(u, users);
        QCOMPARE(g, groups);
    }

    void domainNameIsTheHostNameInAnyCase() {
        std::shared_ptr<IADsContainer> container;
        // The host name matches in any case: the upper-case form still binds.
        QCOMPARE(ADsGetObject(QStringLiteral("WinNT://") + host().toUpper(), container), S_OK);
        QVERIFY(container);
        QString cls;
        // Only that the call succeeds is checked, not the class it returns.
        QCOMPARE(container->get_Class(cls), S_OK);
    }

    void unknownAccountGivesNoObject() {
        std::shared_ptr<IADsUser> user;
        const HRESULT hr = ADsGetObject("WinNT://" + host() + "/nobody-here", user);
        QVERIFY(Failed(hr));
        QVERIFY(!user);
        std::shared_ptr<IADsUser> asUser;
        // The "users" group exists but is not a user, so the bind fails with E_NOINTERFACE, not a
        // not-found code.
        QCOMPARE(ADsGetObject("WinNT://" + host() + "/users", asUser), E_NOINTERFACE);
        QVERIFY(!asUser);
    }

    void passwordIsCheckedAgainstTheShadowEntry_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<HRESULT>("status");
        QTest::newRow("right password") << "anna"
                                        << "S3cret!pw" << S_OK;
        QTest::newRow("host\\user") << host().toUpper() + "\\anna"
                                    << "S3cret!pw" << S_OK;
        QTest::newRow("user@host") << "anna@" + host() << "S3cret!pw" << S_OK;
        QTest::newRow("sha-256 hash, non-ASCII name") << "åsa"
                                                      << "Other pw" << S_OK;
        QTest::newRow("wrong password") << "anna"
                                        << "s3cret!pw" << E_LOGON_FAILURE;
        QTest::newRow("empty password") << "anna"
                                        << "" << E_LOGON_FAILURE;
        // A "*" entry takes no password at all: bo with an empty one and root with a literal "*"
        // are both refused.
        QTest::newRow("no password hash") << "bo"
                                          << "" << E_LOGON_FAILURE;
        QTest::newRow("star hash") << "root"
                                   << "*" << E_LOGON_FAILURE;
        QTest::newRow("locked password") << "locked"
                                         << "S3cret!pw" << E_ACCOUNT_LOCKED_OUT;
        QTest::newRow("expired account") << "gone"
                                         << "S3cret!pw" << E_ACCOUNT_EXPIRED;
        // An unknown user gets the same code as a wrong password, and so does a user qualified by
        // another machine's name.
        QTest::newRow("unknown user") << "nobody"
                                      << "S3cret!pw" << E_LOGON_FAILURE;
        QTest::newRow("another machine's account") << "OTHERPC\\anna"
                                                   << "S3cret!pw" << E_LOGON_FAILURE;
    }
    void passwordIsCheckedAgainstTheShadowEntry() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(HRESULT, status);
        std::shared_ptr<IADsContainer> container;
        QCOMPARE(ADsOpenObject("WinNT://" + host(), user, password, ADS_SECURE_AUTHENTICATION,
                               container),
                 status);
        // A container is handed back only when the logon succeeds.
        QCOMPARE(bool(container), status == S_OK);
    }

    void systemDatabaseNeedsNoSetUp() {
        // What the demo does: log into this machine and list its accounts.
        ADsConfigure(DirectoryOptions());
        const QVector<Listed> listed = list({"user", "Group"});
        ADsConfigure(fixtureOptions());
        bool rootUser = false, rootGroup = false;
        for (const Listed& l : listed) {
            // A root user and a root group with groupType 4 are expected on the system databases.
            rootUser = rootUser || (l.className == "User" && l.name == "root");
            rootGroup =
                rootGroup || (l.className == "Group" && l.name == "root" && l.groupType == 4);
        }
        QVERIFY(rootUser);
        QVERIFY(rootGroup);
    }

    void unreadableShadowRefusesEveryPassword() {
        ADsConfigure(fixtureOptions(QStringLiteral("no-such-shadow")));
        std::shared_ptr<IADsContainer> container;
        const HRESULT hr = ADsOpenObject("WinNT://" + host(), "anna", "S3cret!pw", 1, container);
        // The fixture options are restored before the checks, for the same reason as above.
        ADsConfigure(fixtureOptions());
        QCOMPARE(hr, E_ACCESSDENIED);
        QVERIFY(!container);
        // The status text for this code names the shadow database.
        QVERIFY(ADsStatusText(hr).contains("shadow"));
        // Without the shadow database nobody shows as disabled or locked.
        ADsConfigure(fixtureOptions(QStringLiteral("no-such-shadow")));
        const QVector<Listed> listed = list({"user"});
        ADsConfigure(fixtureOptions());
        // Users still list from passwd without the shadow file.
        QCOMPARE(listed.size(), 6);
        for (const Listed& l : listed)
            QVERIFY(!l.disabled && !l.locked);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLocalProvider)
#include "tst_LocalProvider.moc"
