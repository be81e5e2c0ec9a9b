#pragma once

class QLineEdit;

namespace qmad::app {

// Masks a text field with "*" for every character (the platform's own mask character may
// differ).
void setAsteriskEcho(QLineEdit* edit);

}  // namespace qmad::app
