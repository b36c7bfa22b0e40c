#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/text/String.h"
#include "game/level/CameraVolumeTree.h"
#include "game/services/GameCamera.h"
#include "game/settings/CameraSettings.h"
#include "platform/net/NetworkIDObject.h"
#include "render/draw/Camera.h"

#include <cfloat>
#include <cstdint>

namespace Kestrum {

class Campfire_FxCameraController;
class NetworkManager;
class NurbsCurve;

// The game camera: it frames the local players from the side, inside the level's camera volumes (curves it
// travels along and boxes it is held in), blending to each volume's settings as the players reach it. It is a
// network object with a fixed id, so that the host's transitions reach the same camera on every peer.
class CorvaneCamera : public Camera, public GameCamera {
public:
    static constexpr std::uint32_t NetworkId = 17;
    // A volume id: the kind in the low 16 bits, the index into that kind's list in the high 16 bits.
    enum VolumeKind : std::uint32_t { NoVolume = 0, SplineKind = 1, BoxKind = 2 };
    static std::uint32_t MakeVolumeId(VolumeKind kind, std::uint32_t index) { return kind | (index << 16); }

    struct SplineVolume {
        const NurbsCurve* curve = nullptr;
        CameraSettings settings;
    };

    CorvaneCamera();
    ~CorvaneCamera() override;

    // Takes the settings' field of view and planes (held to sensible ranges) and the viewport's aspect; the
    // record becomes the base of every volume's settings. A null record changes nothing.
    void ApplyProjectionSettings(const CameraSettings* settings, float width, float height);
    // The record ApplyProjectionSettings stored.
    const CameraSettings& GetDefaultSettings() const { return m_defaultSettings; }
    const CameraSettings& GetCurrentSettings() const { return m_currentSettings; }

    // One frame of tracking: focus, look target, zoom, framing, blend, off-screen arrows and the volume search.
    void Update(float dt);
    // Snaps the camera onto a focus point (level start, respawns, teleports).
    void ResetToPosition(const Vector3D& focus) override;

    // Starts a blend to the named volume (spline volumes first, then boxes; names compare without ASCII case).
    void TransitionTo(const String& volumeName, float blendSeconds);
    // Host only: sends the transition to every peer by the volume's index.
    void RequestTransition(const String& volumeName, float blendSeconds);
    void ClientTransition(std::uint32_t volumeIndex, float blendSeconds);
    // Disables the volume everywhere: on the host at once and for its clients, on a client through the host.
    void DisableTransition(const String& volumeName);
    void ServerDisableTransition(std::uint32_t volumeIndex);
    void ClientDisableTransition(std::uint32_t volumeIndex);
    // The combined index of a volume by name (spline volumes first); false when no volume has it.
    bool FindVolumeIndex(const String& volumeName, std::uint32_t& index) const;

    bool IsBlending() const { return m_blendActive; }
    bool IsUnderScriptedControl() const override { return m_currentSettings.locked; }
    bool IsAtMaxZoom() const;
    void SetCampfireController(Campfire_FxCameraController* controller) { m_campfireController = controller; }
    void ReleaseCampfireController(Campfire_FxCameraController* controller, bool snap);
    Campfire_FxCameraController* GetCampfireController() const { return m_campfireController; }

    // The position on the plane of the players' focus.
    Vector3D GetPosition() const override;
    void ApplyScreenShake() override;
    virtual Frustum GetUnshakenFrustum() const { return m_unshakenFrustum; }

    // What the players' moves ask: the side planes of the unshaken view hold a player while zoomed out fully.
    bool IsFullyZoomedOut() const override { return IsAtMaxZoom(); }
    const Frustum& GetViewFrustum() const override { return m_unshakenFrustum; }
    // For tests of what the players do at the edge: sets the zoom distance to that share of its widest.
    void SetZoomRatio(float ratio);

    // Camera volumes.
    void AddSplineVolume(const NurbsCurve* curve);
    void ClearSplineVolumes();
    void AddBoxVolume(const String& name, const AABB& box, const CameraSettings& settings);
    void ClearBoxVolumes();
    bool HasBoxVolume(const String& name) const;
    // Orders the spline volumes from player 0's spawn point and builds the tree; nothing without that point.
    void RebuildVolumeTree();
    // The search around a point without hysteresis.
    void SelectVolumeAt(const Vector3D& point);
    // The per-frame search around the current target.
    void CheckAutoTransition(const AABB& queryBox, const Vector3D& focus, float distanceSquared);
    // Both lists, at the level's end.
    void ClearLevelCameras()
    {
        ClearSplineVolumes();
        ClearBoxVolumes();
    }

    const Vector<SplineVolume, MemoryBudgets::Game>& GetSplineVolumes() const { return m_splineVolumes; }
    const Vector<AABB, MemoryBudgets::Game>& GetBoxVolumes() const { return m_boxVolumes; }
    const Vector<String, MemoryBudgets::Game>& GetBoxVolumeNames() const { return m_boxVolumeNames; }
    const Vector<CameraSettings, MemoryBudgets::Game>& GetBoxVolumeSettings() const { return m_boxVolumeSettings; }
    const SplineVolume* GetCurrentSpline() const { return m_currentSpline; }
    const AABB* GetCurrentBox() const { return m_currentBox; }
    const String& GetCurrentBoxName() const { return m_currentBoxName; }
    // The current volume's name: its curve's or its box's; empty without one.
    String GetCurrentVolumeName() const;
    const CameraVolumeTree& GetVolumeTree() const { return m_volumeTree; }
    float GetSplineDistance() const { return m_splineDistance; }
    float GetZoomDistance() const { return m_zoomDistance; }
    const Vector3D& GetLastTarget() const { return m_lastTarget; }
    const Vector3D& GetLastFocus() const { return m_lastFocus; }
    const Vector3D& GetFramingOffset() const { return m_framingOffset; }
    float GetSmoothedForwardVelocity() const { return m_smoothedForwardVelocity; }
    std::int32_t GetFramingState() const { return m_framingState; }
    bool IncludesDeadPlayers() const { return m_includeDeadPlayers; }
    // The target of the last update or reset (the look point before framing).
    const Vector3D& GetTarget() const { return m_lastTarget; }
    // The pose before this frame's screen shake: what the shake moves about.
    const Vector3D& GetUnshakenPosition() const { return m_unshakenPosition; }
    const Vector3D& GetUnshakenAngles() const { return m_unshakenAngles; }

    // Joins the manager's objects under the fixed id and binds the three remote calls there; null leaves it.
    void AttachNetwork(NetworkManager* network);
    // Remote calls dropped by their checks (wrong side or sender, unknown index, bad time, too often).
    std::uint32_t GetRefusedCallCount() const { return m_refusedCalls; }

private:
    // Steps 7 to 12 of the update when no campfire track drives the position: the look target, zoom and framing
    // about the players' focus; the camera position they give.
    Vector3D FramePlayers(float dt, const Vector3D& focus, float aspect, float fieldOfView);
    // The step of a running blend: the current settings move from the previous towards the target settings.
    void BlendStep(float dt);
    void FinishBlend();
    // Marks the volume of a combined index disabled (and the current settings when it is current).
    void DisableVolumeByIndex(std::uint32_t index);
    void UpdateOffScreenArrows(float dt);
    // The host's side of disabling: here, then on every client.
    void DisableOnHostAndClients(std::uint32_t index);
    // Counts and logs a dropped remote call; false for the handler to return.
    bool RefuseCall(const char* call, const char* reason);
    // A host-to-client call on a client, from the host, for an index below the volume count; else refused.
    bool AcceptsHostCall(const char* call, std::uint8_t rpcId, std::uint32_t volumeIndex);
    std::uint32_t GetVolumeCount() const { return m_splineVolumes.GetSize() + m_boxVolumes.GetSize(); }

    CameraSettings m_defaultSettings;
    CameraSettings m_targetSettings;
    CameraSettings m_previousSettings;
    CameraSettings m_currentSettings;
    bool m_blendActive = false;
    float m_blendDuration = 0.0f;
    float m_blendElapsed = 0.0f;
    Vector3D m_viewDirection = Vector3D(0.0f, 1.0f, 0.0f);
    Vector3D m_blendStartPosition = Vector3D::Zero;
    Vector3D m_blendStartDirection = Vector3D(0.0f, 1.0f, 0.0f);
    Vector3D m_lastTarget = Vector3D::Zero;
    float m_zoomDistance = 0.0f;
    Vector3D m_lastCameraPosition = Vector3D::Zero;
    Vector3D m_lastFocus = Vector3D::Zero;
    Vector<SplineVolume, MemoryBudgets::Game> m_splineVolumes;
    const SplineVolume* m_currentSpline = nullptr;
    float m_splineDistance = 0.0f;
    CameraVolumeTree m_volumeTree;
    Vector<AABB, MemoryBudgets::Game> m_boxVolumes;
    Vector<String, MemoryBudgets::Game> m_boxVolumeNames;
    Vector<CameraSettings, MemoryBudgets::Game> m_boxVolumeSettings;
    const AABB* m_currentBox = nullptr;
    String m_currentBoxName;
    Frustum m_unshakenFrustum;
    Vector3D m_unshakenPosition = Vector3D::Zero;
    Vector3D m_unshakenAngles = Vector3D::Zero;
    Vector3D m_framingOffset = Vector3D::Zero;
    Campfire_FxCameraController* m_campfireController = nullptr;
    bool m_controllerHidesArrows = false;
    float m_bestCandidateDistance = FLT_MAX;
    std::uint32_t m_bestCandidateId = 0;
    bool m_bestCandidatePrioritized = false;
    float m_smoothedForwardVelocity = 0.0f;
    float m_postDeathTimer = FLT_MAX;
    std::int32_t m_livingLocalPlayerCount = 0;
    bool m_includeDeadPlayers = false;
    std::int32_t m_framingState = 0;

    // Networking: the object remote calls address, the calls refused, and when each client last asked the
    // host to disable a volume (game time of the camera's own clock).
    struct DisableRequest {
        std::uint64_t sender = 0;
        float time = 0.0f;
    };
    Net::NetworkIDObject m_networkObject;
    NetworkManager* m_network = nullptr;
    std::uint32_t m_refusedCalls = 0;
    float m_clock = 0.0f;
    Vector<DisableRequest, MemoryBudgets::Game> m_disableRequests;
    // What the HUD was last told of each player's off-screen arrow, so that it hears only of changes: the kind
    // shown (-1 hidden, as a new HUD starts) and the two screen components in hundredths.
    struct ArrowState {
        std::int32_t kind = -1;
        std::int32_t horizontal = 0;
        std::int32_t vertical = 0;
    };
    ArrowState m_arrows[4];
};

} // namespace Kestrum
