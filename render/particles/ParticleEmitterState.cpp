/*
 * Fills the sample tables with neutral constants, since the header gives the arrays no
 * initialisers, and names UpdateParticleEmitter as the update function.
 */
#include "render/particles/ParticleEmitterState.h"

#include "render/particles/ParticleSimulation.h"

namespace Kestrum {

ParticleEmitterState::ParticleEmitterState()
{
    FillTable(frameRate, 0.0f);
    FillTable(imageController, 0.0f);
    FillTable(boxInnerSize, Vector3D());
    FillTable(boxOuterSize, Vector3D());
    FillTable(lineWidth, 0.0f);
    FillTable(sphereRadius, Vector2D());
    FillTable(emitterAcceleration, Vector4D());
    FillTable(angularAcceleration, Vector2D());
    FillTable(color, 0xFFFFFFFFu);
    FillTable(emitAngleRange, Vector2D());
    FillTable(emitRate, 0.0f);
    FillTable(emitterOffset, Vector3D());
    FillTable(initialRotation, 0.0f);
    FillTable(initialScale, Vector2D(1.0f, 1.0f));
    FillTable(initialVelocity, Vector2D());
    // Equal bounds make RandomInRange return exactly 1 without a draw.
    FillTable(lifetime, Vector2D(1.0f, 1.0f));
    FillTable(acceleration, Vector4D());
    FillTable(localOrigin, Vector2D());
    FillTable(size, Vector2D(1.0f, 1.0f));
    FillTable(textureTransform, Vector4D(1.0f, 1.0f, 0.0f, 0.0f));
    // With zero here the scaled step would be zero and UpdateParticleEmitter would return before
    // doing any work.
    FillTable(timeScale, 1.0f);
    FillTable(rallyPoint, Vector4D());
}

ParticleUpdateFunction ParticleEmitterState::GetUpdateFunction() { return &UpdateParticleEmitter; }

} // namespace Kestrum
