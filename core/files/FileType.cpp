/*
 * Maps file types to their dotted extensions and back through one shared table, by index in one
 * direction and by a linear search in the other.
 */
#include "core/files/FileType.h"

#include "core/text/String.h"

namespace Kestrum {
namespace FileType {

namespace {

const String* GetExtensionTable()
{
    // The enum value is the index: ".dds" stands at 4, which is Dds. The entry order has to follow
    // the enum, and static storage keeps the references GetExtension returns valid.
    static const String extensions[Count] = {
        "",      ".bmp", ".cache", ".csv", ".dds",  ".fbx", ".fev", ".fsb", ".fx",  ".fxb", ".fxh",
        ".gfx",  ".html", ".ini",  ".inix", ".jpeg", ".jpg", ".max", ".mor", ".nsa", ".nxa", ".nxb",
        ".png",  ".sif", ".quen", ".swf",  ".tga",  ".tif", ".txt", ".wmv", ".xol",
    };
    return extensions;
}

} // namespace

const String& GetExtension(Type type)
{
    const String* const extensions = GetExtensionTable();
    if (type <= Unknown || type >= Count)
        return extensions[Unknown];
    return extensions[type];
}

Type FromExtension(const String& extension)
{
    if (extension.IsEmpty())
        return Unknown;
    const String* const extensions = GetExtensionTable();
    for (std::int32_t type = 1; type < Count; ++type) {
        if (extensions[type] == extension)
            return static_cast<Type>(type);
    }
    return Unknown;
}

} // namespace FileType
} // namespace Kestrum
