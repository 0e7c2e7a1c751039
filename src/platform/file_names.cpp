#include "platform/file_names.h"

std::string ChangeFileExt(const std::string &path, const std::string &extension)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}
