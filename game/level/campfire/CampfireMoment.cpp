#include "game/level/campfire/CampfireMoment.h"

#include "fx/runtime/FxInstance.h"

namespace Kestrum {

CampfireMoment::CampfireMoment() : m_identity(&CampfireMoment::BindRemoteCalls) {}
CampfireMoment::~CampfireMoment() = default;
std::int32_t CampfireMoment::GetUpdatePriority() const { return Component::GetUpdatePriority() - 1; }
void CampfireMoment::Tick(float) {}
void CampfireMoment::LoadSettings(const IniSection& section) { EventComponent::LoadSettings(section); }
void CampfireMoment::OnPostLoad() { EventComponent::OnPostLoad(); }
bool CampfireMoment::CanActivate() { return false; }
void CampfireMoment::ClientActivate() {}
bool CampfireMoment::HandlePreview(Lumora::Manager&, const void*, const char*, Lumora::FxInstance&) { return false; }
ICampfireActor* CampfireMoment::GetActor(std::int32_t) { return nullptr; }
void CampfireMoment::SetActor(std::int32_t, ICampfireActor*) {}
void CampfireMoment::ReleaseActor(ICampfireActor&) {}
void CampfireMoment::OnActorLeftPrematurely(ICampfireActor&) {}
void CampfireMoment::OnActorDestroyed(ICampfireActor&) {}
float CampfireMoment::GetRotationAngle() const { return 0.0f; }
Object* CampfireMoment::GetAnchorObject(std::int32_t) const { return nullptr; }
bool CampfireMoment::IsRunning() const { return false; }
std::uint32_t CampfireMoment::GetSlotFlags(std::int32_t) const { return 0; }
String CampfireMoment::GetActorSlotName(std::int32_t) { return String(); }
String CampfireMoment::GetAnchorSlotName(std::int32_t) { return String(); }
std::uint32_t CampfireMoment::GetMomentCount() { return 0; }
CampfireMoment* CampfireMoment::GetMoment(std::uint32_t) { return nullptr; }
void CampfireMoment::BindRemoteCalls(NetworkManager&) {}
void CampfireMoment::End(bool) {}
void CampfireMoment::Reset(bool) {}
void CampfireMoment::FastForwardEffect(float) {}
void CampfireMoment::FastForwardToEnd() {}
bool CampfireMoment::StartEffect() { return false; }
void CampfireMoment::StopEffect(bool) {}
void CampfireMoment::ReleaseAllActors() {}
void CampfireMoment::NotifyTracksPostLoad() {}
void CampfireMoment::ApplyEndRequestRule() {}
void CampfireMoment::ReceiveClientActivate(CampfireMoment*) {}

} // namespace Kestrum
