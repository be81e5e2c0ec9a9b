/*
 * Defines the rights tables' nine yes/no column names and their captions, and sorts line states
 * into problems and readable texts. The two arrays are paired by index, and reviewHeaders and
 * cellText both rely on that order.
 */
#include "ReviewLine.h"

namespace qmad::review {

// Entry i here and entry i of kFlagCaptions describe the same column, so reordering one array
// means reordering the other the same way.
const std::array<const char*, kFlagCount> kFlagColumns{
    "QMWRITEACCESS",         "QMSIGNRIGHTS",      "READONLYPRESENTATION",
    "WRITEONLYPRESENTATION", "WRITEONLYDICOMDIR", "READONLYDICOMDIR",
    "DELETEDICOMDIR",        "DELETEPROCESSING",  "DELETEPRESENTATION"};

const std::array<const char*, kFlagCount> kFlagCaptions{"Skrivrättighet",
                                                        "Signeringsrätt",
                                                        "Läs endast PRESENTATION",
                                                        "Skriv endast PRESENTATION",
                                                        "Skriv DICOMDir",
                                                        "Läs endast DICOMDir",
                                                        "Radera DICOMDir/Bildkatalog",
                                                        "Radera PROCESSING/Signerade",
                                                        "Radera PRESENTATION"};

// Active, PasswordMustChange, AnotherDomain and Unknown are not problems. An Unknown line is
// counted apart in the summary.
bool isProblem(LineState state) {
    return state == LineState::NotFound || state == LineState::Disabled ||
           state == LineState::Expired || state == LineState::Locked;
}

QString stateText(LineState state) {
    switch (state) {
        case LineState::Active:
            return QStringLiteral("Aktiv");
        case LineState::Disabled:
            return QStringLiteral("Inaktiverad");
        case LineState::Locked:
            return QStringLiteral("Låst");
        case LineState::Expired:
            return QStringLiteral("Utgången");
        case LineState::PasswordMustChange:
            return QStringLiteral("Måste byta lösenord");
        case LineState::NotFound:
            return QStringLiteral("Finns inte i katalogen");
        case LineState::AnotherDomain:
            return QStringLiteral("Annan domän");
        case LineState::Unknown:
            return QStringLiteral("Okänd");
    }
    // Reached only by a value outside the enumerators, such as a cast integer, which gets an empty
    // text.
    return {};
}

}  // namespace qmad::review
