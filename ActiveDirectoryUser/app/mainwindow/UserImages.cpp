/*
 * Renders SVG pictures from the program's compiled-in resources into pixmaps and icons. renderSvg
 * draws one file onto a transparent square image of the given size; userImagePixmaps renders the
 * five account pictures at 16 pixels in array order, userImageIcons wraps each as an icon, and
 * programIcon collects one picture at four sizes.
 */
#include "UserImages.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library must be registered by hand (outside any namespace).
static void initMainWindowResources() {
    Q_INIT_RESOURCE(mainwindow);
}

namespace qmad::app {

namespace {

const char* const kUserImageFiles[] = {
    ":/qmad/mainwindow/images/user0-person.svg",   ":/qmad/mainwindow/images/user1-group.svg",
    ":/qmad/mainwindow/images/user2-disabled.svg", ":/qmad/mainwindow/images/user3-user.svg",
    ":/qmad/mainwindow/images/user4-service.svg",
};

QPixmap renderSvg(const QString& file, int size) {
    // Called on every render, so whichever public function runs first finds the resources
    // registered before QSvgRenderer opens a path.
    initMainWindowResources();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QList<QPixmap> userImagePixmaps() {
    QList<QPixmap> pixmaps;
    for (const char* file : kUserImageFiles)
        pixmaps.append(renderSvg(QString::fromLatin1(file), 16));
    return pixmaps;
}

QList<QIcon> userImageIcons() {
    const QList<QPixmap> pixmaps = userImagePixmaps();
    QList<QIcon> icons;
    for (const QPixmap& pixmap : pixmaps) {
        QIcon icon;
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmaps.first(), QIcon::Selected);  // a selected entry shows image 0
        icons.append(icon);
    }
    return icons;
}

QIcon programIcon() {
    QIcon icon;
    // Four sizes, so QIcon can pick the nearest one for each place the icon is drawn.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(renderSvg(QStringLiteral(":/qmad/mainwindow/images/program.svg"), size));
    return icon;
}

}  // namespace qmad::app
