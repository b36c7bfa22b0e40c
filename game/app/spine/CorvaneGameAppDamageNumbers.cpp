// The floating damage numbers: made at start-up, given the player plane's depth whenever a level's spawn points
// load, and deleted at shutdown.

#include "game/app/spine/CorvaneGameApp.h"

#include "core/files/FilePath.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "engine/Engine.h"
#include "game/app/spine/CorvaneGameServices.h"
#include "game/hud/DamageNumbers.h"
#include "game/level/SpawnManager.h"
#include "render/draw/Renderer.h"

#include <cstdio>

namespace Kestrum {

// A second call returns early, so only one object exists until DestroyDamageNumbers resets it. The
// registry gets a plain pointer while m_damageNumbers keeps ownership.
void CorvaneGameApp::CreateDamageNumbers()
{
    if (m_damageNumbers)
        return;
    IniFile globals;
    const bool read = globals.Load(FilePath::CreateConfigFilePath(String("globals.ini")), false, true);
    // A file that fails to load and a file without the section end alike: section is null, a line
    // is logged and the object is still built.
    const IniSection* const section = read ? globals.GetSection(String("DamageNumbers")) : nullptr;
    if (!section)
        std::fprintf(stderr, "Corvane: \"globals.ini\" has no \"DamageNumbers\" section; the defaults apply\n");
    Renderer* const renderer = GetEngine().GetRenderer();
    m_damageNumbers =
        std::make_unique<DamageNumbers>(section, renderer ? renderer->GetPreParticlesBatchRenderer() : nullptr);
    if (m_services)
        m_services->GetRegistry().damageNumbers = m_damageNumbers.get();
    // Sets a depth at once, since the spawn points may have loaded before this call.
    RefreshDamageNumberDepth();
}

void CorvaneGameApp::DestroyDamageNumbers()
{
    // The registry's pointer is cleared before the object goes, or it would dangle. It is left
    // alone if it has come to point at something else.
    if (m_services && m_services->GetRegistry().damageNumbers == m_damageNumbers.get())
        m_services->GetRegistry().damageNumbers = nullptr;
    if (m_damageNumbers)
        std::fprintf(stderr, "Corvane: %llu damage digits shown\n",
                     static_cast<unsigned long long>(m_damageNumbers->GetShownDigitCount()));
    m_damageNumbers.reset();
}

void CorvaneGameApp::RefreshDamageNumberDepth()
{
    if (!m_damageNumbers)
        return;
    // Without a spawn manager or a first player spawn the depth falls back to 0.
    const Object* const spawn = m_spawnManager ? m_spawnManager->GetPlayerSpawnObject(0) : nullptr;
    m_damageNumbers->SetGlobalYPosition(spawn ? spawn->GetPosition().y : 0.0f);
    std::fprintf(stderr, "Corvane: damage numbers drawn at depth %.1f\n",
                 static_cast<double>(m_damageNumbers->GetGlobalYPosition()));
}

} // namespace Kestrum
