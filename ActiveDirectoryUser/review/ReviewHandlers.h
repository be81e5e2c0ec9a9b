#pragma once

class TfrmQMADUserMain;

namespace qmad::review {

// "Rättighetsöversikt...": opens the review window on the main window's connection and
// domain login.
void Rttighetsversikt1Click(TfrmQMADUserMain& w);
// True once a database is open and a domain logged into.
bool reviewAvailable(const TfrmQMADUserMain& w);

}  // namespace qmad::review

// Adds "Rättighetsöversikt..." to the main window's "Arkiv" menu (before "Avsluta"),
// enabled while reviewAvailable() holds.
void AttachReviewHandlers(TfrmQMADUserMain* w);
