/*
 * Selects the combo box entry that matches a saved server name, ignoring letter case, and
 * otherwise clears the selection and may leave the name as typed text.
 */
#include "ServerChoice.h"

#include <QComboBox>

namespace qmad::app {

void selectSavedServer(QComboBox* box, const QString& saved, bool savedIsCut) {
    int match = -1;
    for (int i = 0; i < box->count() && match < 0; ++i) {
        if (box->itemText(i).compare(saved, Qt::CaseInsensitive) == 0)
            match = i;
    }
    box->setCurrentIndex(match);
    if (match < 0 && box->isEditable())
        box->setEditText(box->count() == 0 && !savedIsCut ? saved : QString());
}

}  // namespace qmad::app
