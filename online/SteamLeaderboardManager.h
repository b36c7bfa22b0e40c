#pragma once

#include "core/containers/Vector.h"
#include "online/LeaderboardManager.h"
#include "platform/steam/SteamClient.h"

#include <cstdint>

namespace Kestrum {

// Leaderboards on the platform: each is found (or created) by its id's decimal text, sorted best first. Work runs
// one step at a time from Tick: queued uploads first, each with its own find, keeping the best score; then a
// requested page of rows, read once through ReadScores.
//
// A refused find or upload is tried again up to MaxUploadAttempts times in all; then the score is dropped with a
// message and counted.
class SteamLeaderboardManager : public LeaderboardManager {
public:
    static constexpr std::int32_t NoLeaderboard = -1;
    static constexpr std::int32_t RequestRowCount = 100;
    static constexpr std::uint32_t MaxUploadAttempts = 3;
    static constexpr std::uint32_t MaxGamerTagBytes = 63;
    static constexpr const char* InvalidLeaderboardName = "<INVALID LEADERBOARD>";

    SteamLeaderboardManager() = default;
    ~SteamLeaderboardManager() override;

    void Tick() override;
    // RequestStarted, RequestBusy, or RequestFailed without a client.
    std::int32_t RequestScores(std::uint32_t user, std::int32_t id, std::int32_t value, std::int32_t kind,
                               std::int32_t value2) override;
    // Hands each row ("Rank", "GamerTag", the score column, "PlatformID") to the callback and ends the request.
    std::int32_t ReadScores(const RowCallback& callback, std::int32_t& firstRank, std::int32_t& lastRank,
                            std::int32_t& total) override;
    // UploadScore for each id; false when any of them was refused.
    bool UploadScores(const Vector<std::int32_t>& ids, std::int32_t tag, const LeaderboardEntry& row) override;
    // Queues the row's score column; false without a client, a description, a score column or its value.
    bool UploadScore(std::int32_t id, std::int32_t tag, const LeaderboardEntry& row) override;
    bool IsBusy() override;

    String GetLeaderboardName(std::int32_t id) const;
    std::uint32_t GetQueuedUploadCount() const { return m_uploads.GetSize(); }
    // Scores dropped after their last attempt.
    std::uint32_t GetFailedUploadCount() const { return m_failedUploads; }

    // The download range of a request kind for count rows: friends (0, 0), global (1, count), around the user
    // (1 - count / 2 for an even count, -count / 2 for an odd one, to count / 2).
    static void GetDownloadRange(std::int32_t kind, std::int32_t firstRow, std::int32_t count, std::int32_t& start,
                                 std::int32_t& end);

private:
    struct Upload {
        std::int32_t id = NoLeaderboard;
        std::int32_t tag = 0;
        std::int64_t score = 0;
        std::uint32_t attempts = 0;
    };
    struct Request {
        std::int32_t id = NoLeaderboard;
        std::uint32_t user = 4;
        std::int32_t firstRow = 0;
        std::int32_t kind = AroundUserRequest;
        std::int32_t rowCount = RequestRowCount;
    };

    bool StartFind(std::int32_t id, bool forUpload);
    void StartUpload();
    void StartDownload();
    void OnFound(const Steam::LeaderboardFindResult& result, bool ioFailure);
    void OnDownloaded(const Steam::LeaderboardScoresDownloaded& result, bool ioFailure);
    void OnUploaded(const Steam::LeaderboardScoreUploaded& result, bool ioFailure);
    // Counts an attempt of the head upload; drops it, with a message, after the last.
    void FailHeadUpload();
    void ClearFlags();
    void UnregisterCallResults();

    Steam::CallbackHandle m_findResult = 0;
    Steam::CallbackHandle m_downloadResult = 0;
    Steam::CallbackHandle m_uploadResult = 0;
    Steam::LeaderboardHandle m_leaderboardHandle = 0;
    // The id whose find is outstanding or whose handle is held.
    std::int32_t m_handleId = NoLeaderboard;
    bool m_findForUpload = false;
    Vector<Steam::LeaderboardEntry, MemoryBudgets::TBDContainer> m_entries;
    std::int32_t m_entriesTotal = 0;
    Request m_request;
    bool m_downloaded = false;
    Vector<Upload, MemoryBudgets::TBDContainer> m_uploads;
    bool m_finding = false;
    bool m_uploading = false;
    bool m_found = false;
    bool m_downloading = false;
    std::uint32_t m_failedUploads = 0;
};

} // namespace Kestrum
