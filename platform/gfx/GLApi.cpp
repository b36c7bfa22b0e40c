/*
 * Defines the OpenGL function pointers and fills them through SDL from the context that is current
 * when Load is called. Both steps expand the function lists of the header, so a function added
 * there is defined and loaded without a change here. Load has to succeed before the two helpers,
 * or any other caller, use the pointers, which start out null.
 */
#include "platform/gfx/GLApi.h"

#include <SDL.h>

#include <cstring>

namespace Kestrum::Gfx::GL {

// The row for Clear becomes "PFNGLCLEARPROC Clear = nullptr;".
#define KESTRUM_GL_DEFINE(type, name) type name = nullptr;
KESTRUM_GL_FUNCTIONS(KESTRUM_GL_DEFINE)
KESTRUM_GL_OPTIONAL_FUNCTIONS(KESTRUM_GL_DEFINE)
#undef KESTRUM_GL_DEFINE

bool Load(const char*& missing)
{
    missing = nullptr;
// Puts the "gl" prefix back for the lookup, so Clear is fetched as "glClear". Only the first
// failure is recorded, and its name is a string literal that stays valid for the caller. Loading
// goes on after a miss.
#define KESTRUM_GL_LOAD(type, name)                                                                                    \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                                  \
    if (!name && !missing)                                                                                             \
        missing = "gl" #name;
    // Only this required list can set missing. The optional functions below may stay null without
    // making Load fail, so test them before calling.
    KESTRUM_GL_FUNCTIONS(KESTRUM_GL_LOAD)
#undef KESTRUM_GL_LOAD
#define KESTRUM_GL_LOAD_OPTIONAL(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    KESTRUM_GL_OPTIONAL_FUNCTIONS(KESTRUM_GL_LOAD_OPTIONAL)
#undef KESTRUM_GL_LOAD_OPTIONAL
    return missing == nullptr;
}

// Asks for the extensions one by one, because a core profile no longer offers them as a single
// string. Whole names are compared, so a name that is merely the beginning of a longer one doesn't
// match.
bool HasExtension(const char* const name)
{
    // Stays zero if the query fails, and the answer is then false.
    GLint count = 0;
    GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint index = 0; index < count; ++index) {
        const GLubyte* const extension = GetStringi(GL_EXTENSIONS, static_cast<GLuint>(index));
        if (extension && std::strcmp(reinterpret_cast<const char*>(extension), name) == 0)
            return true;
    }
    return false;
}

// OpenGL may hold several error flags and returns one per call. The limit of eight keeps this from
// looping forever when the driver reports an error each time, as can happen after a context is
// lost.
void ClearErrors()
{
    for (int drained = 0; drained < 8 && GetError() != GL_NO_ERROR; ++drained) {
    }
}

} // namespace Kestrum::Gfx::GL
