/*
 * Keeps the particle system, emitter cache and host as plain pointers that the setters overwrite
 * and the getters return, null until first set, with no lock taken and no ownership held.
 */
#include "fx/engine/FxParticleServices.h"

namespace Kestrum {

namespace {

ParticleSystem* s_particleSystem = nullptr;
FxEmitterCache* s_emitterCache = nullptr;
IFxParticleHost* s_host = nullptr;

} // namespace

void SetFxParticleServices(ParticleSystem* particles, FxEmitterCache* cache)
{
    s_particleSystem = particles;
    s_emitterCache = cache;
}

ParticleSystem* GetFxParticleSystem() { return s_particleSystem; }

FxEmitterCache* GetFxEmitterCache() { return s_emitterCache; }

void SetFxParticleHost(IFxParticleHost* host) { s_host = host; }

IFxParticleHost* GetFxParticleHost() { return s_host; }

} // namespace Kestrum
