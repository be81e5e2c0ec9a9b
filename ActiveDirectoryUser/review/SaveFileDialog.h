#pragma once

#include <QFileDialog>
#include <QString>
#include <QWidget>

namespace qmad::review {

// The export windows' save dialog. A link comes back as the link itself, which the safe writer
// refuses, never as where it points.
inline QString chooseExportFile(QWidget* parent, const QString& caption, const QString& suggested) {
    return QFileDialog::getSaveFileName(
        parent, caption, suggested, QString(), nullptr,
        QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks);
}

}  // namespace qmad::review
