#pragma once

#include <QString>

#include "ReviewLine.h"

namespace qmad::review {

// What the review window shows of the review: one product or all, one state, only the
// problem states, and lines whose key, display name or kind contain a text (case ignored).
struct ReviewFilter {
    int product = -1;  // -1: every product
    int state = -1;    // a LineState value; -1: every state
    bool onlyProblems = false;
    QString text;

    bool accepts(const ReviewLine& line) const;
};

}  // namespace qmad::review
