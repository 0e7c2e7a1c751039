#include "cli/png_writer.h"

#include <dlfcn.h>
#include <string_view>
#include <unistd.h>

namespace {

using WriteFunction = bool (*)(const std::uint32_t *, int, int, const char *);

/// The folder of the running program.
std::string programFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0)
        return ".";
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

/// Loads the module beside the program (a build tree) or where it is installed.
WriteFunction loadWriter(std::string &problem)
{
    for (const std::string &candidate :
         {programFolder() + "/" + TRELK_PNG_MODULE, std::string(TRELK_PNG_MODULE_INSTALLED)}) {
        if (void *module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void *function = ::dlsym(module, "TrelkWritePng"))
                return reinterpret_cast<WriteFunction>(function);
        }
        problem = ::dlerror();
    }
    return nullptr;
}

} // namespace

std::string WritePng(const std::uint32_t *pixels, int width, int height, const std::string &path)
{
    std::string problem;
    static const WriteFunction write = loadWriter(problem);
    if (write == nullptr)
        return "cannot load the PNG writer: " + problem;
    if (!write(pixels, width, height, path.c_str()))
        return "cannot write the PNG file";
    return {};
}
