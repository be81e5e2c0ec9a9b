// The binding layer: start-up binding of the directory module and EnumerateContainer's walk,
// driven through the real module with small containers made here.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <stdexcept>

#include <sys/stat.h>

#include "ADHelper.h"

using namespace qmad::adsi;

namespace {

// Builds the path of a module file lying next to the test executable, so the binding tests can
// point ADsBindLibrary at a chosen build product instead of the one it binds with no argument.
QString moduleFile(const char* name) {
    return QCoreApplication::applicationDirPath() + "/" + name;
}

// A directory object that offers IADs (or, for `plain`, only IDispatch).
class TestObject : public IADs, public std::enable_shared_from_this<TestObject> {
public:
    TestObject(QString name, bool offersIADs) : name_(std::move(name)), offersIADs_(offersIADs) {}
    // Answers IID_IDispatch always and IID_IADs only when offersIADs_ is set. Any other request
    // clears `out` and returns E_NOINTERFACE. Because the result comes from shared_from_this, the
    // object must itself be owned by a shared_ptr, which object() below ensures. The enumerate
    // rows use an IDispatch-only object to make an element that the walk skips.
    HRESULT QueryInterface(const QUuid& iid, std::shared_ptr<void>& out) override {
        if (iid == IID_IDispatch || (offersIADs_ && iid == IID_IADs)) {
            // The pointer is converted to the requested interface before being erased to void. The
            // void pointer therefore holds that interface's subobject address, not TestObject's
            // own.
            out = iid == IID_IADs
                      ? std::shared_ptr<void>(std::shared_ptr<IADs>(shared_from_this()))
                      : std::shared_ptr<void>(std::shared_ptr<IDispatch>(shared_from_this()));
            return S_OK;
        }
        out.reset();
        return E_NOINTERFACE;
    }
    HRESULT get_Name(QString& n) override {
        n = name_;
        return S_OK;
    }
    // Every test object reports class User, and its ADsPath is simply its name.
    HRESULT get_Class(QString& c) override {
        c = QStringLiteral("User");
        return S_OK;
    }
    HRESULT get_ADsPath(QString& p) override {
        p = name_;
        return S_OK;
    }
    // No properties: every lookup answers E_ADS_PROPERTY_NOT_FOUND.
    HRESULT Get(const QString&, QVariant&) override { return E_ADS_PROPERTY_NOT_FOUND; }

private:
    QString name_;
    bool offersIADs_;
};

// Shared state between a test and the container and enumerator it scripts. Both keep only a
// reference to it, so the Script must outlive them. The enumerator reads elements and statuses and
// writes wantedSeen and enumeratorAlive, which the test checks after the walk.
struct Script {
    QVector<std::shared_ptr<IDispatch>> elements;
    QVector<HRESULT> statuses;  // status returned with each element (default S_OK)
    // A failing value makes get__NewEnum refuse to build an enumerator at all.
    HRESULT buildStatus = S_OK;
    HRESULT failAfter = S_OK;  // status returned once the elements are used up (S_FALSE: end)
    // The `wanted` argument of every Next call, in call order.
    QVector<std::uint32_t> wantedSeen;
    // True while a TestEnumerator exists; false after a walk shows that the walk destroyed its
    // enumerator.
    bool enumeratorAlive = false;
};

class TestEnumerator : public IEnumVARIANT {
public:
    explicit TestEnumerator(Script& s) : s_(s) { s_.enumeratorAlive = true; }
    ~TestEnumerator() override { s_.enumeratorAlive = false; }
    // Hands out one element per call whatever `wanted` asks for, after recording `wanted`. Once
    // index_ reaches the end it fetches nothing and returns failAfter. With 2 elements and
    // failAfter E_ABORT, calls 1 and 2 give o0 and o1 with S_OK, and call 3 gives 0 fetched and
    // E_ABORT.
    HRESULT Next(std::uint32_t wanted, AdsVariant* elements, std::uint32_t* fetched) override {
        s_.wantedSeen.append(wanted);
        if (index_ >= s_.elements.size()) {
            *fetched = 0;
            return s_.failAfter;
        }
        const qsizetype i = index_++;
        elements[0].pdispVal = s_.elements[i];
        *fetched = 1;
        // A statuses list shorter than elements leaves the later elements S_OK. For example,
        // {S_OK, E_FAIL} gives o0 with S_OK and o1 with E_FAIL.
        return i < s_.statuses.size() ? s_.statuses[i] : S_OK;
    }

private:
    Script& s_;
    qsizetype index_ = 0;
};

// A container that offers only enumeration; every other member is a plain success or not-found.
class TestContainer : public IADsContainer {
public:
    explicit TestContainer(Script& s) : s_(s) {}
    HRESULT QueryInterface(const QUuid&, std::shared_ptr<void>&) override { return E_NOINTERFACE; }
    HRESULT get_Name(QString&) override { return S_OK; }
    HRESULT get_Class(QString&) override { return S_OK; }
    HRESULT get_ADsPath(QString&) override { return S_OK; }
    HRESULT Get(const QString&, QVariant&) override { return E_ADS_PROPERTY_NOT_FOUND; }
    HRESULT get_Filter(QStringList&) override { return S_OK; }
    HRESULT put_Filter(const QStringList&) override { return S_OK; }
    // A failing buildStatus is returned as is and `e` is left empty. Otherwise each call makes a
    // fresh enumerator that starts at index 0 over the same Script.
    HRESULT get__NewEnum(std::shared_ptr<IEnumVARIANT>& e) override {
        if (Failed(s_.buildStatus))
            return s_.buildStatus;
        e = std::make_shared<TestEnumerator>(s_);
        return S_OK;
    }

private:
    Script& s_;
};

// make_shared is needed so that TestObject::QueryInterface can call shared_from_this. Passing
// offersIADs false gives an object that answers only IDispatch.
std::shared_ptr<IDispatch> object(const QString& name, bool offersIADs = true) {
    return std::make_shared<TestObject>(name, offersIADs);
}

// The names handed to the callback, in `*seen` too (kept when the walk throws).
QStringList walk(Script& script, int throwAt = 0, QStringList* seenSoFar = nullptr) {
    QStringList local;
    // With a caller's list, the names appended before an exception stay there after it propagates
    // out of walk.
    QStringList& seen = seenSoFar ? *seenSoFar : local;
    auto container = std::make_shared<TestContainer>(script);
    EnumerateContainer(container, [&](const std::shared_ptr<IADs>& o) {
        QString name;
        AdsCheck(o->get_Name(name));
        // throwAt counts from 1: with throwAt 3 the callback throws while handed the third object,
        // after two names were kept. A throwAt of 0 never matches, because seen.size() + 1 is at
        // least 1.
        if (seen.size() + 1 == throwAt)
            throw std::runtime_error("callback failed");
        seen.append(name);
    });
    return seen;
}

}  // namespace

// Each slot binds the layer itself. cleanup releases the layer after every test function, so a
// partial binding left by one test does not reach the next.
class TestAdsLayer : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ADsReleaseLibrary(); }

    // Signal handling belongs to the program's main: binding the layer (which loads the
    // module) leaves it as the program set it.
    void bindingLeavesSignalHandlingAlone() {
        // A known starting disposition, so that a change made by binding shows up.
        std::signal(SIGPIPE, SIG_DFL);
        ADsBindLibrary();
        // std::signal returns the previous handler, so installing SIG_IGN here reads back what
        // binding left in place.
        const auto afterBinding = std::signal(SIGPIPE, SIG_IGN);
        QVERIFY(afterBinding == SIG_DFL);
    }

    // With no argument, binding uses the program's own module and leaves the error text empty.
    void bindingSucceedsWithTheProgramsModule() {
        ADsBindLibrary();
        QVERIFY(ADsAvailable());
        QCOMPARE(ADsBindingError(), QString());
    }

    // The module cannot be loaded, yet binding does not throw. It records "not available" and an
    // error that names only the file. The wrappers then raise AdsError instead of returning a
    // status, and the out-container stays empty.
    void missingLibraryFailsSilentlyAndWrappersRaise() {
        ADsBindLibrary(moduleFile("libqmadactiveds-missing.so"));
        QVERIFY(!ADsAvailable());
        QCOMPARE(ADsBindingError(), QStringLiteral("Cannot load libqmadactiveds-missing.so"));
        std::shared_ptr<IADsContainer> container;
        QVERIFY_THROWS_EXCEPTION(AdsError, ADsGetObject(QStringLiteral("WinNT://x"), container));
        QVERIFY_THROWS_EXCEPTION(
            AdsError, ADsOpenObject(QStringLiteral("WinNT://x"), "u", "p", 1, container));
        QVERIFY(!container);
    }

    // The module lacks one entry point. Entry points resolved before it still work, while
    // ADsBuildEnumerator, ADsEnumerateNext and ADsOpenObject raise AdsError.
    void missingEntryPointLeavesTheEarlierOnesBound() {
        ADsBindLibrary(moduleFile("libqmadactiveds_novararray.so"));
        QVERIFY(!ADsAvailable());
        QCOMPARE(ADsBindingError(), QStringLiteral("Cannot GetProcAddress of ADsBuildVarArrayStr"));
        // ADsGetObject came before the gap and works (this machine's provider needs no set-up).
        std::shared_ptr<IADsContainer> container;
        // The WinNT path of this machine's own host name needs no configured domain.
        QCOMPARE(ADsGetObject(QStringLiteral("WinNT://") + QSysInfo::machineHostName(), container),
                 S_OK);
        QVERIFY(container);
        std::shared_ptr<IEnumVARIANT> enumerator;
        QVERIFY_THROWS_EXCEPTION(AdsError, ADsBuildEnumerator(container, enumerator));
        AdsVariant element;
        std::uint32_t fetched = 0;
        QVERIFY_THROWS_EXCEPTION(AdsError, ADsEnumerateNext(enumerator, 1, &element, &fetched));
        std::shared_ptr<IADsContainer> other;
        QVERIFY_THROWS_EXCEPTION(AdsError,
                                 ADsOpenObject(QStringLiteral("WinNT://x"), "u", "p", 1, other));
        container.reset();
    }

    // A malformed path comes back as the status E_ADS_BAD_PATHNAME. AdsCheck turns that status
    // into an AdsError whose text, taken from the module, quotes the path. S_OK and S_FALSE are
    // both successes, so AdsCheck must let both through.
    void failureStatusCarriesTheModulesDescription() {
        ADsBindLibrary();
        std::shared_ptr<IADs> object;
        const HRESULT hr = ADsGetObject(QStringLiteral("NotAPath"), object);
        QCOMPARE(hr, E_ADS_BAD_PATHNAME);
        try {
            AdsCheck(hr);
            QFAIL("no error raised");
        } catch (const AdsError& e) {
            QCOMPARE(e.status(), E_ADS_BAD_PATHNAME);
            QVERIFY2(e.text().contains("NotAPath"), qPrintable(e.text()));
        }
        AdsCheck(S_OK);
        AdsCheck(S_FALSE);
    }

    // Each row scripts one walk. `count` elements are named o0, o1, and so on, and the indices in
    // withoutIADs answer only IDispatch. The script also sets per-element statuses, the
    // get__NewEnum status and the status returned after the last element. `expected` is what the
    // callback must see, and `raised` is the status of the resulting AdsError.
    void enumerate_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QVector<int>>("withoutIADs");
        QTest::addColumn<QVector<HRESULT>>("statuses");
        QTest::addColumn<HRESULT>("buildStatus");
        QTest::addColumn<HRESULT>("endStatus");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<HRESULT>("raised");  // S_OK: the walk ends normally
        QTest::newRow("empty container") << 0 << QVector<int>{} << QVector<HRESULT>{} << S_OK
                                         << S_FALSE << QStringList{} << S_OK;
        QTest::newRow("three objects in order") << 3 << QVector<int>{} << QVector<HRESULT>{} << S_OK
                                                << S_FALSE << QStringList{"o0", "o1", "o2"} << S_OK;
        QTest::newRow("element without IADs is skipped")
            << 3 << QVector<int>{1} << QVector<HRESULT>{} << S_OK << S_FALSE
            << QStringList{"o0", "o2"} << S_OK;
        // 0x5012 has its top bit clear, so it is a success code. S_FALSE returned together with o1
        // does not end the walk either: o2 is still expected.
        QTest::newRow("success other than 0 with one element goes on")
            << 3 << QVector<int>{} << QVector<HRESULT>{0x5012, S_FALSE} << S_OK << S_FALSE
            << QStringList{"o0", "o1", "o2"} << S_OK;
        // E_FAIL arrives together with o1. The callback still receives o1 before the error is
        // raised, and o2 is never fetched.
        QTest::newRow("failing status with an element: handed over, then raised")
            << 3 << QVector<int>{} << QVector<HRESULT>{S_OK, E_FAIL} << S_OK << S_FALSE
            << QStringList{"o0", "o1"} << E_FAIL;
        // The failure comes on the call after the last element, so both names are seen first.
        QTest::newRow("failing next after the elements is raised")
            << 2 << QVector<int>{} << QVector<HRESULT>{} << S_OK << E_DS_SERVER_DOWN
            << QStringList{"o0", "o1"} << E_DS_SERVER_DOWN;
        QTest::newRow("stop asked by the wait hook is raised")
            << 2 << QVector<int>{} << QVector<HRESULT>{} << S_OK << E_ABORT
            << QStringList{"o0", "o1"} << E_ABORT;
        // Without an enumerator there is no element and no callback, only the raised status.
        QTest::newRow("failing enumerator start: no callback, raised")
            << 2 << QVector<int>{} << QVector<HRESULT>{} << E_ACCESSDENIED << S_FALSE
            << QStringList{} << E_ACCESSDENIED;
    }

    void enumerate() {
        QFETCH(int, count);
        QFETCH(QVector<int>, withoutIADs);
        QFETCH(QVector<HRESULT>, statuses);
        QFETCH(HRESULT, buildStatus);
        QFETCH(HRESULT, endStatus);
        QFETCH(QStringList, expected);
        QFETCH(HRESULT, raised);
        ADsBindLibrary();
        Script script;
        // withoutIADs holds indices: {1} makes o1 the IDispatch-only element.
        for (int i = 0; i < count; ++i)
            script.elements.append(object(QStringLiteral("o%1").arg(i), !withoutIADs.contains(i)));
        script.statuses = statuses;
        script.buildStatus = buildStatus;
        script.failAfter = endStatus;
        QStringList seen;
        HRESULT caught = S_OK;
        QString text;
        try {
            // `seen` is passed by pointer so that the partial list survives an AdsError thrown out
            // of walk.
            walk(script, 0, &seen);
        } catch (const AdsError& e) {
            caught = e.status();
            text = e.text();
        }
        QCOMPARE(seen, expected);
        QCOMPARE(caught, raised);
        if (raised != S_OK)  // the error says why, never an empty text
            QCOMPARE(text, ADsStatusText(raised));
        // The enumerator must have been destroyed whether the walk ended normally or by an
        // exception.
        QVERIFY(!script.enumeratorAlive);
        // The walk asks Next for exactly one element per call.
        for (std::uint32_t wanted : script.wantedSeen)
            QCOMPARE(wanted, 1u);
        // Every element was released by the walk: only the script holds them now.
        for (const auto& e : script.elements)
            QCOMPARE(e.use_count(), 1L);
    }

    // The callback throws the layer's own stop type on the third of five objects. Three Next calls
    // were made, the third object was fetched and then rejected, and the enumerator is gone. Every
    // element is back to its single owner in the script, so the rejected one was released too.
    void callbackErrorOnTheThirdObjectReachesTheCaller() {
        ADsBindLibrary();
        Script script;
        for (int i = 0; i < 5; ++i)
            script.elements.append(object(QStringLiteral("o%1").arg(i)));
        QStringList seen;
        auto container = std::make_shared<TestContainer>(script);
        bool raised = false;
        try {
            EnumerateContainer(container, [&](const std::shared_ptr<IADs>& o) {
                QString name;
                AdsCheck(o->get_Name(name));
                if (seen.size() == 2)
                    throw EnumerationStopped();
                seen.append(name);
            });
        } catch (const EnumerationStopped&) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE(seen, (QStringList{"o0", "o1"}));
        QVERIFY(!script.enumeratorAlive);
        QCOMPARE(script.wantedSeen.size(), 3);
        for (const auto& e : script.elements)
            QCOMPARE(e.use_count(), 1L);
    }

    // Any other exception type from the callback, here walk's std::runtime_error at the third
    // object, reaches the caller as itself, and the enumerator is still destroyed.
    void anyCallbackErrorPassesUnchanged() {
        ADsBindLibrary();
        Script script;
        for (int i = 0; i < 4; ++i)
            script.elements.append(object(QStringLiteral("o%1").arg(i)));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, walk(script, 3));
        QVERIFY(!script.enumeratorAlive);
    }

    // Lines end in CRLF. Each Server.<name> key becomes a servers entry keyed by the part after
    // the dot, upper-cased: "clinic" becomes CLINIC, and CLINIC.TEST keeps its dots. Timeout=7
    // becomes timeoutSeconds 7.
    void directoryOptionsComeFromTheIniSection() {
        QTemporaryDir dir;
        QFile ini(dir.filePath("journal.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[Domain]\r\nLast=CLINIC\r\n[Directory]\r\nServer.clinic=ldaps://127.0.0.3\r\n"
            "Server.CLINIC.TEST=ldap://dc1.clinic.test:389\r\nCAFile=/tmp/ca.pem\r\n"
            "DNSServer=127.0.0.3\r\nTimeout=7\r\nSite=Default-First-Site-Name\r\n");
        ini.close();
        const DirectoryOptions options = ReadDirectoryOptions(ini.fileName());
        QCOMPARE(options.servers.value("CLINIC"), QStringLiteral("ldaps://127.0.0.3"));
        QCOMPARE(options.servers.value("CLINIC.TEST"),
                 QStringLiteral("ldap://dc1.clinic.test:389"));
        QCOMPARE(options.caFile, QStringLiteral("/tmp/ca.pem"));
        QCOMPARE(options.dnsServer, QStringLiteral("127.0.0.3"));
        QCOMPARE(options.timeoutSeconds, 7);
        QCOMPARE(options.site, QStringLiteral("Default-First-Site-Name"));
        // A file that does not exist gives the default options.
        QVERIFY(ReadDirectoryOptions(dir.filePath("none.ini")) == DirectoryOptions());
    }

    // The section is read like every other one of journal.ini: values as written (a comma
    // is no list, one pair of quotes goes), CR-only lines, and a FIFO or link is not read.
    void directoryOptionsUseTheSettingsReader() {
        QTemporaryDir dir;
        QFile ini(dir.filePath("journal.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Lines end in a CR alone. The quoted CA path keeps its comma and loses its one pair of
        // quotes, and the unquoted server value keeps its comma as plain text.
        ini.write("[Directory]\rCAFile=\"/etc/ca, one.pem\"\rServer.A=ldap://h,x\r");
        ini.close();
        const DirectoryOptions options = ReadDirectoryOptions(ini.fileName());
        QCOMPARE(options.caFile, QStringLiteral("/etc/ca, one.pem"));
        QCOMPARE(options.servers.value("A"), QStringLiteral("ldap://h,x"));

        const QString fifo = dir.filePath("fifo.ini");
        // A FIFO with no writer would block an ordinary open, yet the reader must return the
        // default options without waiting.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(ReadDirectoryOptions(fifo) == DirectoryOptions());  // returns at once
        const QString link = dir.filePath("link.ini");
        // A symbolic link to the valid file is refused too, giving the defaults although its
        // target holds a [Directory] section.
        QVERIFY(QFile::link(ini.fileName(), link));
        QVERIFY(ReadDirectoryOptions(link) == DirectoryOptions());
    }
};

QTEST_GUILESS_MAIN(TestAdsLayer)
#include "tst_AdsLayer.moc"
