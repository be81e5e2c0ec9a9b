#pragma once

#include <QString>

namespace qmad::directory {

// The one message of a listing that ended before the directory had handed over every
// object: how many were listed, an empty line, and why it ended.
QString IncompleteListText(int listed, const QString& cause);

}  // namespace qmad::directory
