#include "DomainLogin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>

#include "ADHelper.h"
#include "CoverPanel.h"
#include "IniFile.h"
#include "LogCategories.h"
#include "Messages.h"
#include "Uqmadusermain.h"

namespace qmad::directory {

QString InvalidDomainText(const QString& domain) {
    return domain + QStringLiteral(" är ingen giltig NT-domän!");
}

QString LoginFailureText(const QString& errorText) {
    return QStringLiteral("Det gick inte att hämta användare i domänen!\r\r") + errorText;
}

void BitBtn6Click(TfrmQMADUserMain& w) {
    try {
        w.DomainContainer.reset();
        const QString path = QStringLiteral("WinNT://") + w.Edit3->text();
        std::shared_ptr<qmad::adsi::IADsContainer> container;
        qmad::adsi::HRESULT status;
        if (w.RadioButton2->isChecked()) {
            status = qmad::adsi::ADsOpenObject(path, w.Edit1->text(), w.Edit2->text(),
                                               qmad::adsi::ADS_SECURE_AUTHENTICATION, container);
        } else {
            status = qmad::adsi::ADsGetObject(path, container);
        }
        // Which provider serves the domain: this machine's own accounts for its host name,
        // else the Active Directory domain over LDAP.
        const bool local = w.Edit3->text().trimmed().compare(QSysInfo::machineHostName(),
                                                             Qt::CaseInsensitive) == 0;
        qCDebug(lcDirectory).noquote()
            << "Login to" << path << "through the"
            << (local ? "local accounts provider" : "Active Directory (LDAP) provider") << "as"
            << (w.RadioButton2->isChecked() ? QStringLiteral("\"%1\"").arg(w.Edit1->text())
                                            : QStringLiteral("the running account"))
            << "returned"
            << QStringLiteral("0x%1").arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
        if (status == qmad::adsi::S_OK && container) {
            w.DomainContainer = std::move(container);
            w.btnSearchAD->setEnabled(true);
            WriteIniString(QStringLiteral("Domain"), QStringLiteral("Last"), w.Edit3->text());
            w.Panel4->hide();
        } else {
            // Only a login that returned 0 leaves a bound container behind.
            container.reset();
            w.btnSearchAD->setEnabled(false);
            ShowInfo(InvalidDomainText(w.Edit3->text()));
        }
    } catch (...) {
        const QString errorText = CurrentExceptionText();
        w.DomainContainer.reset();
        w.Panel4->show();
        ShowInfo(LoginFailureText(errorText));
    }
}

}  // namespace qmad::directory
