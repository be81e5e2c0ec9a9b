/*
 * Drives the main window through its connect and open stages with real key and mouse events. Each
 * message box is answered with OK, and the texts of the answered boxes are collected as the
 * result. The database is picked in ComboBox2 between the two stages.
 */
#include "StageButtons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "CoverPanel.h"
#include "ModalAnswerer.h"
#include "Uqmadusermain.h"

namespace qmad::testsupport {

namespace {

QStringList answeringWithOk(const std::function<void()>& action) {
    ModalAnswerer answer;
    // Eight OK answers are queued per stage; a ninth box within one stage would be closed as
    // unexpected.
    for (int i = 0; i < 8; ++i)
        answer.pressOk();
    action();
    QStringList texts;
    for (const auto& seen : answer.seen())
        texts << seen.text;
    return texts;
}

}  // namespace

QStringList OpenDatabaseThroughStages(TfrmQMADUserMain& w, const QString& serverFolder,
                                      const QString& database, const QString& user) {
    QStringList messages = answeringWithOk([&] {
        QLineEdit* serverEdit = w.ComboBox1->lineEdit();
        serverEdit->clear();
        QTest::keyClicks(serverEdit, serverFolder);
        w.edUsername->clear();
        QTest::keyClicks(w.edUsername, user);
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    });
    const auto found = w.ComboBox2->findItems(database, Qt::MatchExactly);
    if (found.isEmpty()) {
        messages << QStringLiteral("database %1 not listed").arg(database);
        return messages;
    }
    w.ComboBox2->scrollToItem(found.first());
    // The click lands on the centre of the item's rectangle, so the selection goes through the
    // list's own mouse handling.
    QTest::mouseClick(w.ComboBox2->viewport(), Qt::LeftButton, {},
                      w.ComboBox2->visualItemRect(found.first()).center());
    messages += answeringWithOk([&] { QTest::mouseClick(w.BitBtn2, Qt::LeftButton); });
    // A run that showed no box can still leave Panel2 covering the login, so that case is reported
    // as a message of its own.
    if (messages.isEmpty() && w.Panel2->isCovering())
        messages << QStringLiteral("the domain login stayed covered");
    return messages;
}

}  // namespace qmad::testsupport
