// The account tree of the main window: its model, images, hint entries, bulk filling and how
// it reports a lost selection.
#include <QIcon>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "AccountTreeModel.h"
#include "DirectoryHandlers.h"
#include "DomainWindow.h"

using qmad::directory::AccountTreeEntry;
using qmad::directory::AccountTreeModel;
using qmad::directory::AccountTreeOf;

namespace {

// Renders the icon at 16×16 in the given mode and converts it to ARGB32, so two pictures compare
// pixel by pixel whatever format the pixmap came back in.
QImage pictureOf(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// All slots share one window, and QtTest runs them in declaration order. Only treeAtWindowCreation
// calls start(). The later slots reach the same window through w() and clear the tree first, so
// they do not depend on each other's rows.
class tst_AccountTreeModel : public QObject {
    Q_OBJECT

private slots:
    void treeAtWindowCreation();
    void imagesOfTheEntries();
    void bulkAppendIsOneNotification();
    void hundredThousandEntries();
    void clearingReportsTheLostSelection();

private:
    DomainWindow window_;
};

void tst_AccountTreeModel::treeAtWindowCreation() {
    // start() brings the window up and returns it. Every later slot relies on this slot having run
    // first.
    TfrmQMADUserMain& w = window_.start();
    QVERIFY(AccountTreeOf(w));
    // Before any search the tree holds exactly these two hint entries, in this order, each with
    // both numbers zero.
    QCOMPARE(
        window_.entries(),
        (QList<DomainWindow::Entry>{
            {QStringLiteral("Fyll i sökrutan ovan och tryck på \"Sök\""), 0, 0},
            {QStringLiteral("Alla objekt i det anslutna Active Directoryt visas här"), 0, 0}}));
    QTreeView* tree = w.trUser;
    QVERIFY(tree->uniformRowHeights());
    QVERIFY(!tree->isSortingEnabled());
    // Indentation, edit triggers and row selection are pinned to exact values, so a change to the
    // tree's setup shows up here.
    QCOMPARE(tree->indentation(), 19);
    QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tree->selectionBehavior(), QAbstractItemView::SelectRows);
    const QModelIndex first = tree->model()->index(0, 0);
    QVERIFY(!(tree->model()->flags(first) & Qt::ItemIsEditable));
    QVERIFY(tree->model()->flags(first) & Qt::ItemIsSelectable);
    // The tree is a flat list: even the first entry has no children.
    QVERIFY(!tree->model()->hasChildren(first));
    QVERIFY(!w.btnSearchAD->isEnabled());
}

void tst_AccountTreeModel::imagesOfTheEntries() {
    TfrmQMADUserMain& w = window_.w();
    QCOMPARE(w.UserImages.size(), 5);
    QList<QImage> pictures;
    for (const QIcon& icon : w.UserImages) {
        const QImage picture = pictureOf(icon);
        QCOMPARE(picture.size(), QSize(16, 16));
        QVERIFY(picture.hasAlphaChannel());
        // Only the top-left pixel is sampled for transparency.
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);  // transparent background
        QVERIFY(!pictures.contains(picture));      // five different pictures
        pictures.append(picture);
    }
    AccountTreeModel* tree = AccountTreeOf(w);
    // Clearing first removes the hint entries, so row numbers start at 0.
    tree->clear();
    // Entry i gets image i, so each row's number is also the index of the picture it should show.
    for (int image = 0; image < 5; ++image)
        tree->append(AccountTreeEntry{QStringLiteral("e%1: ").arg(image), image, 1});
    for (int row = 0; row < 5; ++row) {
        const QModelIndex index = tree->index(row, 0);
        QCOMPARE(index.data(AccountImageRole).toInt(), row);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(pictureOf(icon), pictures[row]);
        // Every entry shows picture 0 while it is selected.
        QCOMPARE(pictureOf(icon, QIcon::Selected), pictures[0]);
    }
}

void tst_AccountTreeModel::bulkAppendIsOneNotification() {
    AccountTreeModel* tree = AccountTreeOf(window_.w());
    tree->clear();
    // The spy is made after clear(), so it counts only the appends below.
    QSignalSpy inserted(tree, &QAbstractItemModel::rowsInserted);
    std::vector<AccountTreeEntry> batch;
    for (int i = 0; i < 3000; ++i)
        batch.push_back({QStringLiteral("user%1: ").arg(i), 3, 1});
    // The vector is emptied by append, as the next check proves. The 3000 rows arrive in one
    // rowsInserted, whose arguments 1 and 2 are the first and last rows: 0 and 2999.
    tree->append(batch);
    QVERIFY(batch.empty());
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 2999);
    // The emptied vector is reused; its single entry becomes row 3000 with a second notification.
    batch.push_back({QStringLiteral("GROUP: (Okänd)"), 1, 2});
    tree->append(batch);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(tree->rowCount(), 3001);
    // In the order added, never sorted.
    QCOMPARE(tree->index(0, 0).data().toString(), QStringLiteral("user0: "));
    QCOMPARE(tree->index(2999, 0).data().toString(), QStringLiteral("user2999: "));
    // AccountTagRole gives the entry's third number, 2 for this entry.
    QCOMPARE(tree->index(3000, 0).data(AccountTagRole).toInt(), 2);
}

void tst_AccountTreeModel::hundredThousandEntries() {
    // Fills the window's tree as a search of a big domain does (timed in the benchmark).
    TfrmQMADUserMain& w = window_.w();
    AccountTreeModel* tree = AccountTreeOf(w);
    tree->clear();
    std::vector<AccountTreeEntry> batch;
    for (int i = 0; i < 100000; ++i)
        batch.push_back({QStringLiteral("user%1: User %1").arg(i), i % 2 ? 3 : 2, 1});
    tree->append(batch);
    QCOMPARE(tree->rowCount(), 100000);
    // Scrolling and then processing events lays the view out down to the last row. Only then is a
    // valid visualRect for row 99999 meaningful.
    w.trUser->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex last = tree->index(99999, 0);
    QVERIFY(w.trUser->visualRect(last).isValid());
    QCOMPARE(last.data().toString(), QStringLiteral("user99999: User 99999"));
}

void tst_AccountTreeModel::clearingReportsTheLostSelection() {
    TfrmQMADUserMain& w = window_.w();
    AccountTreeModel* tree = AccountTreeOf(w);
    tree->clear();
    tree->append(AccountTreeEntry{QStringLiteral("alice: Alice"), 3, 1});
    tree->append(AccountTreeEntry{QStringLiteral("bob: "), 3, 1});
    // (Without a database the rights lookup of the selection says so in a message box.)
    window_.answering([&] { w.trUser->setCurrentIndex(tree->index(1, 0)); });
    QCOMPARE(w.trUser->selectionModel()->selectedRows().size(), 1);
    // The spy starts after the selection, so it records only what clear() reports.
    QSignalSpy changed(w.trUser->selectionModel(), &QItemSelectionModel::currentChanged);
    // Clearing must end with currentChanged to an invalid index and leave no row selected.
    window_.answering([&] { tree->clear(); });
    QVERIFY(!changed.isEmpty());
    QVERIFY(!changed.last()[0].value<QModelIndex>().isValid());
    QVERIFY(w.trUser->selectionModel()->selectedRows().isEmpty());
    // showHints puts back the two hint entries seen at window creation.
    tree->showHints();
    QCOMPARE(tree->rowCount(), 2);
}

QTEST_MAIN(tst_AccountTreeModel)
#include "tst_AccountTreeModel.moc"
