/*
 * Declares the adapter through which mission selection reaches the application without knowing its
 * class.
 */
#pragma once

#include "game/services/MissionSelectService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the mission-select service.
class CorvaneMissionSelectServices final : public MissionSelectService {
public:
    explicit CorvaneMissionSelectServices(CorvaneGameApp& application)
        : m_application(application)
    {
    }

    void RequestMission(const MissionKey& key) override;
    bool IsInVan() const override;
    bool IsSaveSlotReady(std::uint32_t user) const override;
    void SaveProfile(std::uint32_t user) override;
    void LoadOrSaveProfile(std::uint32_t user) override;
    bool IsProfileSaveBusy(std::uint32_t user) const override;
    // leaderboardId is valid only when this returns true.
    bool GetLeaderboardIdForMission(const MissionKey& key, std::uint32_t playerCount, std::uint32_t difficulty,
                                    std::int32_t& leaderboardId) const override;

private:
    // Not owned; the application must outlive this object.
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
