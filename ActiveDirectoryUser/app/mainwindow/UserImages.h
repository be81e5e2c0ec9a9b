#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace qmad::app {

// The five 16x16 pictures of the account tree, in image-index order (see UserImage in
// Uqmadusermain.h).
QList<QPixmap> userImagePixmaps();
// One icon per image index: the picture itself, and picture 0 while the entry is selected.
QList<QIcon> userImageIcons();
// The program's icon (32x32 and up).
QIcon programIcon();

}  // namespace qmad::app
