#pragma once

#include <QByteArray>
#include <QStringView>

namespace qmad::db {

// Replaces the contents of `out` with `text` as UTF-8, byte for byte as QString::toUtf8()
// writes it. `out` keeps its room from call to call, so a buffer used again for every value
// allocates only while it grows.
void setUtf8(QByteArray& out, QStringView text);

}  // namespace qmad::db
