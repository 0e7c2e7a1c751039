#include "platform/file_names.h"

std::string FindFileIgnoringCase(const std::string &path, FileSystem &)
{
    // The file system finds a file whatever the case of its name; a lookup of our own could
    // only disagree with it.
    return path;
}
