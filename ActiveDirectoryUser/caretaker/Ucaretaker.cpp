#include "Ucaretaker.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <QVariant>

#include "CaretakerRecord.h"
#include "CaretakerRules.h"
#include "CaretakerTexts.h"
#include "DBLookupCombo.h"
#include "DbQuery.h"
#include "Messages.h"
#include "Uqmadusermain.h"

using qmad::caretaker::CaretakerRecord;

TfrmCareTaker::TfrmCareTaker(TfrmQMADUserMain& mainWindow)
    : QDialog(&mainWindow), main_(mainWindow) {
    buildWindow();
    record_ = std::make_unique<CaretakerRecord>(*QVARDGIVARE, *QUSERS, *QVGTYP);
}

TfrmCareTaker::~TfrmCareTaker() = default;

QString TfrmCareTaker::accountKey() const {
    return main_.QQUILLMORADACCESS->param(QStringLiteral("grpnamn")).toString();
}

QString TfrmCareTaker::selectedEntryText() const {
    const QItemSelectionModel* selection = main_.trUser ? main_.trUser->selectionModel() : nullptr;
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? QString() : rows.first().data(Qt::DisplayRole).toString();
}

void TfrmCareTaker::FormCreate() {
    using Found = CaretakerRecord::Found;
    try {
        const QString key = accountKey();
        const QString name = qmad::caretaker::caretakerNameOf(selectedEntryText());
        const CaretakerRecord::Lookup lookup = record_->open(key, name);
        if (lookup.found == Found::Ambiguous)
            ShowInfo(qmad::caretaker::duplicateCaretakersText(lookup.count, name));
        else if (lookup.found == Found::KeyTooLong)
            ShowInfo(qmad::caretaker::accountKeyTooLongText(key));
    } catch (...) {
        ShowInfo(qmad::caretaker::failureText(CurrentExceptionText()));
    }
}

void TfrmCareTaker::BitBtn5Click() {
    try {
        const auto counter = [this](const QString& table, const QString& field) {
            return main_.NextFieldCounter(table, field);
        };
        if (record_->save(*main_.DBGetUserADO, counter) ==
            CaretakerRecord::SaveResult::TypeMissing) {
            ShowInfo(QString::fromUtf8(qmad::caretaker::kTypeMissing));
            wwDBLookupCombo1->setFocus();
            return;
        }
    } catch (...) {
        ShowInfo(qmad::caretaker::failureText(CurrentExceptionText()));
    }
    accept();
}
