#pragma once

// Stand-ins the robot and behaviour tests share: a player character of its own object, and replicated sets that
// record each variable's address by name on a host.

#include "core/objects/Object.h"
#include "core/text/HString.h"
#include "game/characters/PlayerCharacter.h"
#include "world/components/OnlineComponent.h"

#include <cstdint>
#include <map>

namespace Kestrum::Test {

// A player character standing on an object of its own.
class StandInPlayer : public PlayerCharacter {
public:
    std::int32_t GetPlayerID() const override { return 0; }
    std::uint32_t GetSessionSlot() const override { return 0; }
    Net::NetworkGuid GetOwnerMachineGUID() const override { return Net::NetworkGuid(); }
    Vector3D GetAimCursorPosition() const override { return Vector3D(); }
    float GetAimCursorBlend() const override { return 0.0f; }
    std::int32_t GetSessionPlayerIndex() const override { return 0; }
    std::uint32_t GetPlayerLevel() const override { return 1; }
    void AddKillTally(std::uint32_t) override {}
};

// Replicated sets that keep each registered variable's address by its name, so that a test can write what a
// host would send and hand the name to the owner.
class RecordingVariables : public ReplicatedVariables {
public:
    std::uint16_t GetId() const override { return id; }
    void SetId(const std::uint16_t value) override { id = value; }
    void AssignRuntimeId(bool) override {}
    void AddBool(bool* variable, void*, HString name, float, float, bool, const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind1(float* variable, void*, HString name, float, float, bool, const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind2(std::uint32_t* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind4(std::int32_t* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind5(Quaternion* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind6(Vector3D* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind7(std::int32_t* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    bool ForceSend(HString) override { return false; }
    void Tick(float) override {}
    void SendAll() override {}
    // The machine last left out of the set's sends, and whether it still is.
    void SetMachineLeftOut(const Net::NetworkGuid machine, const bool isLeftOut) override
    {
        leftOutMachine = machine;
        leftOut = isLeftOut;
    }
    template <typename T>
    T* Find(const char* name) const
    {
        const auto found = addresses.find(HString(name).GetIndex());
        return found == addresses.end() ? nullptr : static_cast<T*>(found->second);
    }

    std::uint16_t id = 0;
    std::map<std::uint32_t, void*> addresses;
    Net::NetworkGuid leftOutMachine;
    bool leftOut = false;
};

// The recording set of an object's online component (installed through RecordingOnlineServices).
inline RecordingVariables& RecordedVariablesOf(const Object& object)
{
    auto* const online = static_cast<OnlineComponent*>(object.GetOnlineComponent());
    return *static_cast<RecordingVariables*>(online->GetReplicatedVariables());
}

class RecordingOnlineServices : public OnlineServices {
public:
    bool IsServer() const override { return true; }
    Net::NetworkIDManager* GetNetworkIDManager() override { return nullptr; }
    ReplicatedVariables* CreateReplicatedVariables(std::uint32_t, std::uint16_t) override
    {
        return new RecordingVariables();
    }
};

} // namespace Kestrum::Test
