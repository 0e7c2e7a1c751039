#include "cli/png_writer.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

/// Receives the encoded bytes, piece by piece.
using Append = void (*)(void *context, const char *bytes, std::size_t size);
using EncodeFunction = bool (*)(const std::uint32_t *, int, int, Append, void *);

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
EncodeFunction loadEncoder(std::string &problem)
{
    for (const std::string &candidate :
         {programFolder() + "/" + TRELK_PNG_MODULE, std::string(TRELK_PNG_MODULE_INSTALLED)}) {
        if (void *module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void *function = ::dlsym(module, "TrelkEncodePng"))
                return reinterpret_cast<EncodeFunction>(function);
        }
        problem = ::dlerror();
    }
    return nullptr;
}

} // namespace

std::string EncodePng(const std::uint32_t *pixels, int width, int height,
                      std::vector<std::uint8_t> &png)
{
    std::string problem;
    static const EncodeFunction encode = loadEncoder(problem);
    if (encode == nullptr)
        return "cannot load the PNG writer: " + problem;
    png.clear();
    const Append append = [](void *context, const char *bytes, std::size_t size) {
        auto *out = static_cast<std::vector<std::uint8_t> *>(context);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (!encode(pixels, width, height, append, &png))
        return "the picture cannot be encoded as PNG";
    return {};
}
