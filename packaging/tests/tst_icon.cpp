// The icon the package installs: Qt's SVG renderer (the one desktops built on Qt use) draws
// it, at the sizes application menus ask for.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

class tst_Icon : public QObject {
    Q_OBJECT

private slots:
    void renders_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("16") << 16;
        QTest::newRow("48") << 48;
        QTest::newRow("256") << 256;
    }
    void renders() {
        QFETCH(int, size);
        QSvgRenderer renderer(QStringLiteral(QMAD_ICON));
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.defaultSize(), QSize(64, 64));  // square, as icon themes expect
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // The tile covers the middle; the corners stay see-through (rounded).
        QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) == 255);
        QVERIFY(qAlpha(image.pixel(0, 0)) < 128);
        // For a look at it: QMAD_ICON_PNG=/tmp/icon.png
        if (size == 256 && qEnvironmentVariableIsSet("QMAD_ICON_PNG"))
            image.save(qEnvironmentVariable("QMAD_ICON_PNG"));
    }
};

QTEST_MAIN(tst_Icon)
#include "tst_icon.moc"
