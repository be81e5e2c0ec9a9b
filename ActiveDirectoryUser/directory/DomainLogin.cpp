#include "DomainLogin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>

#include "ADHelper.h"
#include "CoverPanel.h"
#include "DirectoryWait.h"
#include "IniFile.h"
#include "LogCategories.h"
#include "LoginCause.h"
#include "Messages.h"
#include "SearchProgress.h"
#include "Uqmadusermain.h"

namespace qmad::directory {

namespace {

// Inside catch only: the directory action was given up through the wait hook.
bool AbandonedByUser() {
    try {
        throw;
    } catch (const qmad::adsi::AdsError& e) {
        return e.status() == qmad::adsi::E_ABORT;
    } catch (...) {
        return false;
    }
}

}  // namespace

QString InvalidDomainText(const QString& domain) {
    return domain + QStringLiteral(" är ingen giltig NT-domän!");
}

QString InvalidDomainText(const QString& domain, const QString& cause) {
    return cause.isEmpty() ? InvalidDomainText(domain)
                           : InvalidDomainText(domain) + QStringLiteral("\r\r") + cause;
}

QString LoginFailureText(const QString& errorText) {
    return QStringLiteral("Det gick inte att hämta användare i domänen!\r\r") + errorText;
}

void BitBtn6Click(TfrmQMADUserMain& w) {
    using namespace qmad::adsi;
    SearchProgress progress(
        &w, {QStringLiteral("Logga in"), QStringLiteral("Loggar in i domänen..."), false});
    try {
        w.DomainContainer.reset();
        const QString path = QStringLiteral("WinNT://") + w.Edit3->text();
        std::shared_ptr<IADsContainer> container;
        HRESULT status;
        {
            // A slow or silent controller keeps the window painted and can be given up.
            DirectoryWait wait(progress);
            if (w.RadioButton2->isChecked()) {
                status = ADsOpenObject(path, w.Edit1->text(), w.Edit2->text(),
                                       ADS_SECURE_AUTHENTICATION, container);
            } else {
                status = ADsGetObject(path, container);
            }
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
        const bool stopped = status == E_ABORT || progress.stopRequested();
        progress.finish();
        if (status == S_OK && container && !stopped) {
            w.DomainContainer = std::move(container);
            w.btnSearchAD->setEnabled(true);
            WriteIniString(QStringLiteral("Domain"), QStringLiteral("Last"), w.Edit3->text());
            w.Panel4->hide();
        } else {
            // Only a login that returned 0 leaves a bound container behind.
            container.reset();
            w.btnSearchAD->setEnabled(false);
            // Given up by the administrator: nothing to explain.
            if (!stopped) {
                const QString cause =
                    status == S_OK ? QString() : LoginCauseText(status, ADsStatusText(status));
                ShowInfo(InvalidDomainText(w.Edit3->text(), cause));
            }
        }
    } catch (...) {
        const QString errorText = CurrentExceptionText();
        progress.finish();
        w.DomainContainer.reset();
        if (AbandonedByUser()) {
            // Given up while the module waited: as a refused login, without a message.
            w.btnSearchAD->setEnabled(false);
            return;
        }
        w.Panel4->show();
        ShowInfo(LoginFailureText(errorText));
    }
}

}  // namespace qmad::directory
