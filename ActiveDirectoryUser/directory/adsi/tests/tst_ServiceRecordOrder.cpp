// The order in which a domain's controllers are tried: RFC 2782 over the SRV records
// (priority first, weighted random selection within a priority).

#include <QtTest>
#include <random>

#include "DnsLocator.h"

using qmad::adsi::module::orderServiceRecords;
using qmad::adsi::module::ServiceRecord;

namespace {

// Builds a record whose port is always 389, so only priority, weight and target differ between
// records, and only they can affect the order.
ServiceRecord record(int priority, int weight, const char* target) {
    ServiceRecord r;
    r.priority = priority;
    r.weight = weight;
    r.port = 389;
    r.target = target;
    return r;
}

// Reduces an ordered list to its target names, so each test can compare an order as plain byte
// arrays.
QByteArrayList targets(const QVector<ServiceRecord>& records) {
    QByteArrayList list;
    for (const ServiceRecord& r : records)
        list << r.target;
    return list;
}

}  // namespace

class TestServiceRecordOrder : public QObject {
    Q_OBJECT
private slots:
    void lowerPriorityAlwaysFirst() {
        // A fixed seed makes the 200 rounds repeatable; random(bound) draws uniformly from 0 to
        // bound inclusive.
        std::mt19937 generator(7);
        const auto random = [&](int bound) {
            return std::uniform_int_distribution<int>(0, bound)(generator);
        };
        // The weights run against the priorities: "backup" has weight 1000 yet must come last at
        // priority 10, and "middle" with weight 0 comes third at priority 5.
        const QVector<ServiceRecord> records{record(10, 1000, "backup"), record(0, 1, "a"),
                                             record(5, 0, "middle"), record(0, 50, "b")};
        for (int i = 0; i < 200; ++i) {
            const QByteArrayList order = targets(orderServiceRecords(records, random));
            QCOMPARE(order.size(), 4);
            // "a" and "b" share priority 0, so either may lead; only the pair as a set is fixed.
            QCOMPARE(QSet<QByteArray>({order[0], order[1]}), QSet<QByteArray>({"a", "b"}));
            QCOMPARE(order[2], QByteArray("middle"));
            QCOMPARE(order[3], QByteArray("backup"));
        }
    }

    // Within a priority each record comes first in proportion to its weight (RFC 2782 draws
    // from 0 to the sum inclusive, close enough at these weights): the dead controller of the
    // test domain (weight 1000 against 100) about 10 times in 11.
    void weightDecidesHowOftenARecordComesFirst_data() {
        QTest::addColumn<int>("heavy");
        QTest::addColumn<int>("light");
        QTest::newRow("1000 : 100") << 1000 << 100;
        QTest::newRow("50 : 50") << 50 << 50;
        QTest::newRow("100 : 300") << 100 << 300;
    }
    void weightDecidesHowOftenARecordComesFirst() {
        QFETCH(int, heavy);
        QFETCH(int, light);
        std::mt19937 generator(42);
        const auto random = [&](int bound) {
            return std::uniform_int_distribution<int>(0, bound)(generator);
        };
        // "light" is listed first, so a result that favours "heavy" cannot come from simply
        // keeping the input order.
        const QVector<ServiceRecord> records{record(0, light, "light"), record(0, heavy, "heavy")};
        const int rounds = 20000;
        int heavyFirst = 0;
        for (int i = 0; i < rounds; ++i) {
            const QByteArrayList order = targets(orderServiceRecords(records, random));
            QCOMPARE(order.size(), 2);
            heavyFirst += order[0] == "heavy";
        }
        // For the row 1000 : 100, expected is 1000 / 1100 ≈ 0.909; over 20000 rounds the observed
        // share must lie within 0.03 of it.
        const double expected = double(heavy) / (heavy + light);
        QVERIFY2(std::abs(double(heavyFirst) / rounds - expected) < 0.03,
                 qPrintable(QString::number(double(heavyFirst) / rounds)));
    }

    void zeroWeightStillTried() {
        // Returns the bound itself, the largest draw allowed, every time, so records of weight 0
        // must still appear in the order; an empty input gives an empty order.
        const auto always = [](int bound) { return bound; };
        const QByteArrayList order = targets(orderServiceRecords(
            {record(0, 0, "zero"), record(0, 0, "zero2"), record(0, 10, "ten")}, always));
        QCOMPARE(order.size(), 3);
        QVERIFY(order.contains("zero") && order.contains("zero2") && order.contains("ten"));
        QVERIFY(targets(orderServiceRecords({}, always)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServiceRecordOrder)
#include "tst_ServiceRecordOrder.moc"
