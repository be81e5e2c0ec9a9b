#include "AccountHandlers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DbQuery.h"
#include "Messages.h"
#include "ServiceAccount.h"
#include "Uactivediruser.h"
#include "Uqmadusermain.h"

namespace qmad::account {

void BitBtn8Click(TfrmQMADUserMain& w) {
    qmad::db::DbQuery& serviceAccount = *w.QACTIVEDIRUSER;
    // edit() begins a new row when the table is empty; a row already being edited (after a
    // Cancel, unchanged) is taken up as it is, so nothing is posted behind the user's back. A
    // failed save drops its row.
    if (!serviceAccount.isPending())
        serviceAccount.edit();

    TfrmActiveDirUser editor(&w);
    editor.edQMUsername->setText(ServiceAccountName(w.Label5->text()));
    editor.edQMPassword->setText(StoredPassword(*w.LbBlowfish1, serviceAccount));
    editor.exec();
}

}  // namespace qmad::account

void AttachAccountHandlers(TfrmQMADUserMain* w) {
    ConnectGuarded(w->BitBtn8, &QPushButton::clicked, w, [w] { qmad::account::BitBtn8Click(*w); });
}
