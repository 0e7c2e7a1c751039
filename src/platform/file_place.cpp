#include "platform/file_place.h"

bool SamePlace(const FilePlace &a, const FilePlace &b)
{
    // A device is one whichever name reaches it; Windows knows its devices (NUL, CON) by name
    // alone, which is then in lexical.
    if (a.characterDevice || b.characterDevice)
        return a.characterDevice && b.characterDevice && a.device == b.device &&
               a.inode == b.inode && a.lexical == b.lexical;
    if (a.exists || b.exists)
        return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
    if (a.folderFound != b.folderFound)
        return false;
    if (!a.folderFound)
        return a.lexical == b.lexical;
    return a.folderDevice == b.folderDevice && a.folderInode == b.folderInode && a.name == b.name;
}

bool SamePlace(const std::string &a, const std::string &b, FileSystem &fs)
{
    return SamePlace(PlaceOf(a, true, fs), PlaceOf(b, true, fs));
}
