/*
 * Runs queued score uploads and one score request against Steam, with a single asynchronous call
 * outstanding at a time. Tick drives it: it looks a board up, then uses the handle for an upload
 * or a download, and the result callbacks set the flags that let a later tick go on. Uploads go
 * ahead of a waiting request, which then looks its board up again. A caller starts a request,
 * ticks until the manager is no longer busy, and reads the page once, which ends the request.
 */
#include "online/SteamLeaderboardManager.h"

#include "core/text/Utf8.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace Kestrum {

namespace {

// The platform keeps 32-bit scores: a larger one is kept as the largest rather than wrapped.
std::int32_t ClampScore(const std::int64_t score)
{
    // A score of 3000000000 becomes 2147483647; a plain cast would wrap it to -1294967296.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(score, INT32_MIN, INT32_MAX));
}

} // namespace

SteamLeaderboardManager::~SteamLeaderboardManager()
{
    UnregisterCallResults();
}

void SteamLeaderboardManager::UnregisterCallResults()
{
    // The loop goes over the members' addresses so that the handles themselves are zeroed. The
    // callbacks capture this, so none may stay registered once the object is gone.
    for (Steam::CallbackHandle* const handle : {&m_findResult, &m_downloadResult, &m_uploadResult}) {
        Steam::UnregisterCallResult(*handle);
        *handle = 0;
    }
}

String SteamLeaderboardManager::GetLeaderboardName(const std::int32_t id) const
{
    const LeaderboardInfo* const info = GetLeaderboardInfo(id);
    return info ? info->GetDisplayName() : String(InvalidLeaderboardName);
}

bool SteamLeaderboardManager::IsBusy()
{
    // An upload in flight needs no term of its own, as it stays in m_uploads until its result. The
    // last term covers a request that waited for an upload and has no call running yet.
    return !m_uploads.IsEmpty() || m_finding || m_downloading || (m_request.id != NoLeaderboard && !m_downloaded);
}

// True means queued, not sent: later ticks do the sending. False when the service is absent, the
// board is unknown, or the row has no value for the board's score column.
bool SteamLeaderboardManager::UploadScore(const std::int32_t id, const std::int32_t tag, const LeaderboardEntry& row)
{
    const LeaderboardInfo* const info = GetLeaderboardInfo(id);
    if (!Steam::SteamUserStats() || !info)
        return false;
    const LeaderboardInfo::Column* const column = info->FindScoreColumn();
    LeaderboardValue value;
    if (!column || !row.GetValue(column->name, value))
        return false;
    Upload upload;
    upload.id = id;
    upload.tag = tag;
    upload.score = value.GetInt64();
    m_uploads.PushBack(upload);
    return true;
}

bool SteamLeaderboardManager::UploadScores(const Vector<std::int32_t>& ids, const std::int32_t tag,
                                           const LeaderboardEntry& row)
{
    bool queued = true;
    // UploadScore stands left of && so that it runs for each id even after a failure: of 1, 2 and
    // 3 with 2 unknown, 1 and 3 are still queued and the answer is false.
    for (const std::int32_t id : ids)
        queued = UploadScore(id, tag, row) && queued;
    return queued;
}

std::int32_t SteamLeaderboardManager::RequestScores(const std::uint32_t user, const std::int32_t id, std::int32_t,
                                                    const std::int32_t kind, std::int32_t)
{
    if (IsBusy())
        return RequestBusy;
    if (!StartFind(id, false))
        return RequestFailed;
    // Recorded only once the lookup has started, so a failed start leaves the former state alone.
    // A downloaded page that was not read yet is given up here.
    m_request = Request{id, user, 0, kind, RequestRowCount};
    m_downloaded = false;
    return RequestStarted;
}

bool SteamLeaderboardManager::StartFind(const std::int32_t id, const bool forUpload)
{
    Steam::UserStats* const stats = Steam::SteamUserStats();
    if (!stats)
        return false;
    String name;
    // The board's name on the platform is its id in decimal, 12 giving "12"; a board that does not
    // exist yet is created.
    name.Printf("%d", static_cast<int>(id));
    Steam::UnregisterCallResult(m_findResult);
    m_findResult = Steam::RegisterCallResult<Steam::LeaderboardFindResult>(
        stats->FindOrCreateLeaderboard(name.CStr(), Steam::LeaderboardSortMethod::Descending,
                                       Steam::LeaderboardDisplayType::Numeric),
        [this](const Steam::LeaderboardFindResult& result, const bool ioFailure) { OnFound(result, ioFailure); });
    // The coming handle is tied to this id and purpose, and Tick uses it only when both match.
    // With m_found false and m_finding true, Tick waits until OnFound has run.
    m_handleId = id;
    m_findForUpload = forUpload;
    m_found = false;
    m_finding = true;
    return true;
}

void SteamLeaderboardManager::Tick()
{
    // m_finding stays raised after a successful lookup, so m_found tells whether the call is still
    // outstanding.
    if ((m_finding && !m_found) || m_uploading || m_downloading)
        return;
    if (!m_uploads.IsEmpty()) {
        // A handle found for the request is not used for an upload, even on the same board; the
        // lookup is repeated as the upload's own.
        if (m_found && m_handleId == m_uploads[0].id && m_findForUpload)
            StartUpload();
        else if (!StartFind(m_uploads[0].id, true))
            FailHeadUpload();
        return;
    }
    // A request whose lookup cannot start is dropped, so it does not keep the manager busy;
    // ReadScores then answers ReadFailed.
    if (m_request.id == NoLeaderboard || m_downloaded)
        return;
    if (m_found && m_handleId == m_request.id && !m_findForUpload)
        StartDownload();
    else if (!StartFind(m_request.id, false))
        m_request = Request();
}

void SteamLeaderboardManager::StartUpload()
{
    Steam::UserStats* const stats = Steam::SteamUserStats();
    if (!stats) {
        FailHeadUpload();
        return;
    }
    m_uploading = true;
    Steam::UnregisterCallResult(m_uploadResult);
    // KeepBest leaves a better score already on the board in place, so sending a lower one does no
    // harm to it.
    m_uploadResult = Steam::RegisterCallResult<Steam::LeaderboardScoreUploaded>(
        stats->UploadLeaderboardScore(m_leaderboardHandle, Steam::LeaderboardUploadScoreMethod::KeepBest,
                                      ClampScore(m_uploads[0].score)),
        [this](const Steam::LeaderboardScoreUploaded& result, const bool ioFailure) { OnUploaded(result, ioFailure); });
}

void SteamLeaderboardManager::GetDownloadRange(const std::int32_t kind, const std::int32_t firstRow,
                                               const std::int32_t count, std::int32_t& start, std::int32_t& end)
{
    start = 0;
    end = 0;
    if (kind == GlobalRequest) {
        start = firstRow;
        end = firstRow + count;
    } else if (kind == AroundUserRequest) {
        // Offsets are relative to the user's own row, at 0, and both ends are included: a count of
        // 10 gives -4 to 5, a count of 5 gives -2 to 2.
        start = count % 2 == 0 ? 1 - count / 2 : -(count / 2);
        end = count / 2;
    }
}

void SteamLeaderboardManager::StartDownload()
{
    Steam::UserStats* const stats = Steam::SteamUserStats();
    Steam::LeaderboardDataRequest request;
    switch (m_request.kind) {
    case FriendsRequest:
        request = Steam::LeaderboardDataRequest::Friends;
        break;
    case GlobalRequest:
        request = Steam::LeaderboardDataRequest::Global;
        break;
    case AroundUserRequest:
        request = Steam::LeaderboardDataRequest::GlobalAroundUser;
        break;
    default:
        // Nothing to fetch: the request reads as an empty page.
        m_entries.Clear();
        m_entriesTotal = 0;
        m_downloaded = true;
        ClearFlags();
        return;
    }
    if (!stats) {
        m_request = Request();
        // m_finding is still raised from the lookup; without this, IsBusy would stay true with
        // nothing left to do.
        ClearFlags();
        return;
    }
    std::int32_t start = 0;
    std::int32_t end = 0;
    GetDownloadRange(m_request.kind, m_request.firstRow, m_request.rowCount, start, end);
    m_downloading = true;
    Steam::UnregisterCallResult(m_downloadResult);
    m_downloadResult = Steam::RegisterCallResult<Steam::LeaderboardScoresDownloaded>(
        stats->DownloadLeaderboardEntries(m_leaderboardHandle, request, start, end),
        [this](const Steam::LeaderboardScoresDownloaded& result, const bool ioFailure) {
            OnDownloaded(result, ioFailure);
        });
}

void SteamLeaderboardManager::ClearFlags()
{
    // Ends the current step and forgets the board's handle, so the next one begins with a lookup.
    // The request, the page and m_downloaded are left alone.
    m_finding = false;
    m_uploading = false;
    m_found = false;
    m_downloading = false;
    m_handleId = NoLeaderboard;
}

void SteamLeaderboardManager::OnFound(const Steam::LeaderboardFindResult& result, const bool ioFailure)
{
    // A call result fires once, so its handle is spent and must not be unregistered later.
    m_findResult = 0;
    // A failed lookup costs the head upload one attempt, or ends the request if it was made for
    // that.
    if (!result.found || ioFailure) {
        const bool forUpload = m_findForUpload;
        ClearFlags();
        if (forUpload && !m_uploads.IsEmpty())
            FailHeadUpload();
        else
            m_request = Request();
        return;
    }
    m_found = true;
    m_leaderboardHandle = result.leaderboard;
}

void SteamLeaderboardManager::OnDownloaded(const Steam::LeaderboardScoresDownloaded& result, const bool ioFailure)
{
    m_downloadResult = 0;
    ClearFlags();
    m_entries.Clear();
    m_entriesTotal = 0;
    // Set on failure too, so the caller reads an empty page with a total of 0 instead of waiting
    // on.
    m_downloaded = true;
    Steam::UserStats* const stats = Steam::SteamUserStats();
    if (ioFailure || !stats)
        return;
    m_entriesTotal = stats->GetLeaderboardEntryCount(result.leaderboard);
    if (result.count <= 0)
        return;
    // Sized for all rows, then cut to those fetched: kept advances only on success, so if the
    // second of three fails, the third takes its slot and two remain.
    m_entries.Resize(static_cast<std::uint32_t>(result.count));
    std::uint32_t kept = 0;
    for (std::int32_t i = 0; i < result.count; ++i)
        if (stats->GetDownloadedLeaderboardEntry(result.entries, i, m_entries[kept]))
            ++kept;
    m_entries.Resize(kept);
}

void SteamLeaderboardManager::OnUploaded(const Steam::LeaderboardScoreUploaded& result, const bool ioFailure)
{
    m_uploadResult = 0;
    ClearFlags();
    if (m_uploads.IsEmpty())
        return;
    // The head is still the upload that was sent: new ones are only appended, and Tick removes
    // none while m_uploading is set.
    if (result.success && !ioFailure)
        m_uploads.Erase(m_uploads.begin());
    else
        FailHeadUpload();
}

void SteamLeaderboardManager::FailHeadUpload()
{
    // A failed head keeps its place and is tried again before those behind it. Failed lookups and
    // a missing service count as attempts, like refused uploads. The reference points into
    // m_uploads, so the message must come before the erase.
    Upload& head = m_uploads[0];
    if (++head.attempts < MaxUploadAttempts)
        return;
    std::fprintf(stderr, "Kestrum: the score %lld for leaderboard %d was refused %u times and is dropped\n",
                 static_cast<long long>(head.score), static_cast<int>(head.id), static_cast<unsigned>(head.attempts));
    ++m_failedUploads;
    m_uploads.Erase(m_uploads.begin());
}

std::int32_t SteamLeaderboardManager::ReadScores(const RowCallback& callback, std::int32_t& firstRank,
                                                 std::int32_t& lastRank, std::int32_t& total)
{
    if (IsBusy())
        return ReadBusy;
    Steam::Friends* const friends = Steam::SteamFriends();
    // A missing friends service leaves the request in place, so the read can be repeated; an
    // unknown board, below, ends it. The output arguments are written only with ReadDone.
    if (!friends || m_request.id == NoLeaderboard)
        return ReadFailed;
    const LeaderboardInfo* const info = GetLeaderboardInfo(m_request.id);
    const LeaderboardInfo::Column* const scoreColumn = info ? info->FindScoreColumn() : nullptr;
    if (!info) {
        m_request = Request();
        return ReadFailed;
    }
    static const HString rankColumn("Rank");
    static const HString gamerTagColumn("GamerTag");
    static const HString platformIdColumn("PlatformID");
    std::int32_t smallest = 0;
    std::int32_t largest = 0;
    for (const Steam::LeaderboardEntry& entry : m_entries) {
        LeaderboardEntry row;
        row.SetValue(rankColumn, LeaderboardValue(0, static_cast<std::uint32_t>(entry.globalRank)));
        row.SetValue(gamerTagColumn, LeaderboardValue(MakeBoundedUTF8(friends->GetFriendPersonaName(entry.user).c_str(),
                                                                      MaxGamerTagBytes)));
        if (scoreColumn)
            row.SetValue(scoreColumn->name, LeaderboardValue(0, static_cast<std::uint32_t>(entry.score)));
        row.SetValue(platformIdColumn, LeaderboardValue(2, entry.user));
        if (callback.IsBound())
            callback(row);
        // Zero stands for no rank yet, as ranks start at 1. Ranks 40, 7 and 19 give 7 and 40; an
        // empty page leaves both at 0.
        smallest = smallest == 0 || entry.globalRank < smallest ? entry.globalRank : smallest;
        largest = entry.globalRank > largest ? entry.globalRank : largest;
    }
    if (m_request.kind == FriendsRequest) {
        firstRank = smallest;
        lastRank = largest;
    } else {
        firstRank = 1;
        lastRank = m_entriesTotal;
    }
    total = m_entriesTotal;
    // Reading ends the request, so a second call answers ReadFailed until RequestScores starts
    // another.
    m_request = Request();
    m_downloaded = false;
    return ReadDone;
}

} // namespace Kestrum
