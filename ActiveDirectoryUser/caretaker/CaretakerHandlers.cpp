#include "CaretakerHandlers.h"

#include <QPushButton>

#include "Messages.h"
#include "Ucaretaker.h"
#include "Uqmadusermain.h"

namespace qmad::caretaker {

void BitBtn4Click(TfrmQMADUserMain& w) {
    TfrmCareTaker editor(w);
    editor.FormCreate();
    editor.exec();
}

}  // namespace qmad::caretaker

void AttachCaretakerHandlers(TfrmQMADUserMain* w) {
    ConnectGuarded(w->BitBtn4, &QPushButton::clicked, w,
                   [w] { qmad::caretaker::BitBtn4Click(*w); });
}
