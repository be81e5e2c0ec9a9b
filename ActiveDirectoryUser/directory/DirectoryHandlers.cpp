/*
 * Wires the domain stage into the main window. Attaching sets up the directory layer, installs the
 * account tree model and connects the login and search buttons. Each search click finds that model
 * through the tree view and runs one AccountSearch on it.
 */
#include "DirectoryHandlers.h"

#include <QPushButton>
#include <QTreeView>

#include "ADHelper.h"
#include "AccountSearch.h"
#include "AccountTreeModel.h"
#include "DomainLogin.h"
#include "IniFile.h"
#include "Messages.h"
#include "Uqmadusermain.h"

namespace qmad::directory {

void btnSearchADClick(TfrmQMADUserMain& window) {
    AccountTreeModel* tree = AccountTreeOf(window);
    // The model is missing when the handlers were never attached or when trUser's model was
    // replaced by another type.
    if (!tree)
        throw std::logic_error("The account tree has no directory model.");
    // The search is built per click, so its constructor reads the domain, the search text and the
    // rights box as they stand now.
    AccountSearch search(window, *tree);
    search.run();
}

AccountTreeModel* AccountTreeOf(const TfrmQMADUserMain& window) {
    return qobject_cast<AccountTreeModel*>(window.trUser->model());
}

}  // namespace qmad::directory

void AttachDirectoryHandlers(TfrmQMADUserMain* w) {
    using namespace qmad::directory;
    qmad::adsi::ADsConfigure(qmad::adsi::ReadDirectoryOptions(qmad::app::iniFilePath()));

    QAbstractItemModel* previous = w->trUser->model();
    // The tree view is the model's parent and owns it from here on.
    auto* tree = new AccountTreeModel(w->UserImages, w->trUser);
    tree->setObjectName(QStringLiteral("trUserModel"));
    tree->showHints();
    w->trUser->setModel(tree);
    // The old model is removed only when trUser owned it. deleteLater defers the deletion to the
    // event loop, after the view has switched models.
    if (previous && previous->parent() == w->trUser)
        previous->deleteLater();

    ConnectGuarded(w->BitBtn6, &QPushButton::clicked, w, [w] { BitBtn6Click(*w); });
    ConnectGuarded(w->btnSearchAD, &QPushButton::clicked, w, [w] { btnSearchADClick(*w); });
}
