/*
 * Destroys an object at once, clearing the caller's pointer first and leaving an object already
 * pending deletion alone.
 */
#include "core/objects/IObjectOwner.h"

#include "core/objects/Object.h"

namespace Kestrum {

void IObjectOwner::DestroyObject(Object*& object)
{
    Object* const doomed = object;
    object = nullptr;
    if (!doomed || doomed->IsPendingDeletion())
        return;
    doomed->MarkPendingDeletion();
    doomed->BeginShutdown();
    delete doomed;
}

} // namespace Kestrum
