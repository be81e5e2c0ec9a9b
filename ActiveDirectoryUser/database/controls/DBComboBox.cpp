#include "DBComboBox.h"

#include <QAbstractItemModel>

namespace qmad::db {

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent), link_(this, [this] { reread(); }) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, &DBComboBox::chosen);
    // Items added with addItem()/addItems() must show the field too.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &DBComboBox::reread);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &DBComboBox::reread);
    reread();
}

void DBComboBox::setItems(const QStringList& items) {
    clear();
    addItems(items);
    reread();
}

void DBComboBox::reread() {
    int index = -1;
    if (link_.hasRow()) {
        const QString text = link_.value().toString();
        if (!text.isEmpty())
            index = findText(text, Qt::MatchFixedString);  // case ignored
    }
    if (currentIndex() != index)
        setCurrentIndex(index);
}

void DBComboBox::chosen(int index) {
    if (index >= 0)
        link_.write(itemText(index));
    reread();  // a refused edit puts the old choice back
}

}  // namespace qmad::db
