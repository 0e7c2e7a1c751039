#pragma once

// TRELK_MAIN(function) defines the program's entry point, which calls
// int function(int argc, char **argv) with the arguments in UTF-8: on Linux as the system gives
// them, on Windows converted from the UTF-16 that wmain receives (link with -municode).

#ifdef _WIN32

/// Calls program with argv converted to UTF-8.
int RunWithUtf8Arguments(int argc, wchar_t **argv, int (*program)(int, char **));

#define TRELK_MAIN(function)                                                                       \
    int wmain(int argc, wchar_t **argv)                                                            \
    {                                                                                              \
        return RunWithUtf8Arguments(argc, argv, function);                                         \
    }

#else

#define TRELK_MAIN(function)                                                                       \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return function(argc, argv);                                                               \
    }

#endif
