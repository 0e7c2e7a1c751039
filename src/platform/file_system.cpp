/*
 * Turns an error code, either an errno value or one of the program's own, into words and packs it
 * with the path into a FileResult.
 */
#include "platform/file_system.h"

#include <cstring>

std::string SysErrorMessage(int code)
{
    switch (code) {
    case ErrorNotRegularFile:
        return "Not a regular file";
    case ErrorIsInputFile:
        return "It is an input file of this conversion";
    case ErrorIsSocket:
        return "Is a socket";
    case ErrorIsBlockDevice:
        return "Is a block device";
    case ErrorWrittenTwice:
        return "It is named for two outputs";
    case ErrorUnsupported:
        return "Not supported by the file system";
    case ErrorNoReader:
        return "no program reads the FIFO";
    case ErrorOther:
        return "Unknown error";
    // The codes above are negative and errno values are positive, so the two ranges cannot clash.
    default:
        return std::strerror(code);
    }
}

FileResult Failure(const std::string &path, int code)
{
    return {path, code, SysErrorMessage(code)};
}
