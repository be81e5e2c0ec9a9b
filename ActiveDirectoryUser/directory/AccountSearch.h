#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "AccountTexts.h"
#include "AccountTreeModel.h"
#include "AdsInterfaces.h"
#include "RightsKeySet.h"
#include "SearchProgress.h"

class TfrmQMADUserMain;

namespace qmad::directory {

// One run of "Sök": sets the domain container's filter to users and groups, empties the
// account tree and adds one entry per object that passes the search text and, if asked,
// the rights filter. Entries reach the tree in batches; a long search shows its progress and
// can be stopped, keeping what it listed, with a line under the tree (lblListState) saying
// how many were listed and that the list is not all. A listing the directory ends early, or
// a rights table that cannot be read, keeps what was listed, says so in that line and shows
// one message saying the list is incomplete, how many were listed and why. Other errors (reading one object) end the
// search and reach the caller (the general error handler); the entries added before stay.
class AccountSearch {
public:
    AccountSearch(TfrmQMADUserMain& window, AccountTreeModel& tree);
    ~AccountSearch();
    AccountSearch(const AccountSearch&) = delete;
    AccountSearch& operator=(const AccountSearch&) = delete;

    void run();

    // The enumeration callback: filters one directory object and adds its entry.
    void AddADObjectToTree(const std::shared_ptr<qmad::adsi::IADs>& object);

    int examinedCount() const { return examined_; }
    int listedCount() const { return listed_; }
    bool stopped() const { return stopped_; }
    bool incomplete() const { return incomplete_; }

private:
    bool passesRightsFilter(const QString& name);
    void listAccountsWithRights();
    void addUser(const QString& name);
    void addGroup(const std::shared_ptr<qmad::adsi::IADs>& object, const QString& name);
    void markServiceAccount(const QString& name, AccountTreeEntry& entry);
    void flush();
    void finishRightsQuery();
    void finish();  // flushes, settles the rights query, closes the progress window

    TfrmQMADUserMain& w_;
    AccountTreeModel& tree_;
    const QString domain_;  // the domain field as it reads when the search starts
    const NameFilter nameFilter_;
    const bool rightsFilterOn_;
    std::optional<RightsKeySet> rightsKeys_;
    QString rightsKeysError_;  // why the keys could not be read
    QString lastRightsKey_;
    bool rightsLookedUp_ = false;
    std::vector<AccountTreeEntry> pending_;
    SearchProgress progress_;
    int examined_ = 0;
    int listed_ = 0;
    bool stopped_ = false;
    bool incomplete_ = false;
};

// The group type text of a group from its "groupType" attribute; a failed read throws
// qmad::adsi::AdsError.
QString GetGroupTypeText(const std::shared_ptr<qmad::adsi::IADsGroup>& group);

// The text of the error raised for a listed user that cannot be bound.
QString UnboundUserErrorText();

}  // namespace qmad::directory
