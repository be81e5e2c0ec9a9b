/*
 * Makes password fields echo asterisks through one shared proxy style that changes only the
 * password-character hint.
 */
#include "PasswordEcho.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>

namespace qmad::app {

namespace {

class AsteriskEchoStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* asteriskEchoStyle() {
    // One style serves every field and is parented to the application; the QPointer turns null if
    // that style is destroyed, and the next call then makes a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = new AsteriskEchoStyle;
        style->setParent(qApp);  // lives as long as the application
    }
    return style;
}

}  // namespace

void setAsteriskEcho(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(asteriskEchoStyle());
}

}  // namespace qmad::app
