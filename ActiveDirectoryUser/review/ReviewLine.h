#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "AccountQuery.h"

namespace qmad::review {

// The state of a rights row's account: what the directory says, that the key names
// another domain than the one logged into, or that the account could not be judged (the
// directory did not answer, the question was stopped, the state is not readable).
enum class LineState {
    Active,
    Disabled,
    Locked,
    Expired,
    PasswordMustChange,
    NotFound,
    AnotherDomain,
    Unknown,
};
inline constexpr int kLineStateCount = 8;

// Not found, disabled, expired and locked accounts still holding rights: what a review
// is held to find. An unknown line is none of these, and a review holding one is
// incomplete.
bool isProblem(LineState state);
QString stateText(LineState state);

// The nine yes/no columns of a rights table, in the order the review shows them, with the
// captions of their check boxes in the main window.
inline constexpr int kFlagCount = 9;
extern const std::array<const char*, kFlagCount> kFlagColumns;
extern const std::array<const char*, kFlagCount> kFlagCaptions;

// The kind of a line's account, as the directory layer says it.
using LineKind = qmad::adsi::AccountKind;

// One rights row of one product and what the directory knows of its account.
struct ReviewLine {
    QString key;      // ADUSERORGROUPNAME as stored
    int product = 0;  // index of the product list
    QString userType;
    std::array<QString, kFlagCount> flags;  // "T", "F" or empty (NULL)
    QString domain;                         // the key's part before the backslash
    QString account;                        // after it, trailing blanks removed
    LineKind kind = LineKind::Unknown;
    QString kindText;
    QString displayName;
    LineState state = LineState::Unknown;
    int memberCount = -1;  // a group's effective user members; -1 for other lines
};

}  // namespace qmad::review
