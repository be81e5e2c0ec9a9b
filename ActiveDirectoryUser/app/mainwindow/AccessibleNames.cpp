#include "AccessibleNames.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace qmad::app {

void nameByLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    // "&&" is a literal "&"; a single "&" only marks the mnemonic.
    QString name = label->text();
    name.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    field->setAccessibleName(name);
    // Typing in an editable drop-down box happens in its own line edit, which the reader
    // announces on its own.
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

}  // namespace qmad::app
