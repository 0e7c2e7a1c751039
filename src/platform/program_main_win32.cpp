/*
 * Builds an argv of UTF-8 strings that lives until the program returns.
 */
#include "platform/program_main.h"
#include "platform/win32_files.h"

#include <string>
#include <vector>

int RunWithUtf8Arguments(int argc, wchar_t **argv, int (*program)(int, char **))
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(Utf8Of(argv[i]));
    // Pointers are taken after the last push_back, because a growing vector moves its strings.
    std::vector<char *> pointers;
    for (std::string &argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return program(argc, pointers.data());
}
