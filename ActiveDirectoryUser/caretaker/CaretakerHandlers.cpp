#include "CaretakerHandlers.h"

#include <QPushButton>

#include "AnsiAccountKey.h"
#include "DbQuery.h"
#include "Messages.h"
#include "Ucaretaker.h"
#include "Uqmadusermain.h"

namespace qmad::caretaker {

void BitBtn4Click(TfrmQMADUserMain& w) {
    // The caretaker's link column is 8-bit: a key it cannot hold is never linked.
    const QString refusal = qmad::rights::AnsiKeyRefusal(
        w.QQUILLMORADACCESS->param(QStringLiteral("grpnamn")).toString(),
        qmad::rights::AnsiKeyUse::CaretakerLink);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    TfrmCareTaker editor(w);
    editor.FormCreate();
    editor.exec();
}

}  // namespace qmad::caretaker

void AttachCaretakerHandlers(TfrmQMADUserMain* w) {
    ConnectGuarded(w->BitBtn4, &QPushButton::clicked, w,
                   [w] { qmad::caretaker::BitBtn4Click(*w); });
}
