#pragma once

#include "core/content/ContentEntry.h"
#include "core/content/ContentId.h"

namespace Kestrum {

class BaseContentLoader;

// What a content type tells the load manager; the manager itself knows nothing of any content.
// Every callback runs on the main thread.
struct ContentTypeCallbacks {
    // Returns a new loader (and reports Loading), or null with the final state when nothing needs
    // loading (Loaded when the content is already present).
    using CreateLoaderFunction = BaseContentLoader* (*)(const ContentId& id, ContentState* state);
    // Takes over the finished loader: keeps its result, reports Loaded or Failed and destroys it.
    using OnLoadedFunction = void (*)(const ContentId& id, BaseContentLoader*& loader, ContentState* state);
    // Drops the content from the type's own cache; the answer is not used.
    using OnUnloadedFunction = bool (*)(const ContentId& id);
    // A sweep once per unload pass, after every entry was handled.
    using OnAfterUnloadFunction = void (*)();

    CreateLoaderFunction createLoader = nullptr;
    OnLoadedFunction onLoaded = nullptr;
    OnUnloadedFunction onUnloaded = nullptr;
    // May be null.
    OnAfterUnloadFunction onAfterUnload = nullptr;
};

} // namespace Kestrum
