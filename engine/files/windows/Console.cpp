/*
 * Turns the wide arguments into UTF-8 strings, switches the standard streams to binary, and tells
 * a console from a file or pipe.
 */
#include "files/windows/Console.h"
#include "files/windows/WideText.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace quillbox::files {

std::vector<std::string> utf8Arguments(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int k = 0; k < argc; ++k)
        arguments.push_back(utf8Text(argv[k]));
    return arguments;
}

void useStandardStreamsForBytes()
{
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

bool isConsole(std::FILE* stream, std::size_t& width)
{
    const auto console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, so a redirected stream returns false here with
    // width untouched.
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode))
        return false;
    ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Both edges are inclusive: Left 0 and Right 79 give 80 columns. If the query fails, width
    // keeps the caller's value.
    if (::GetConsoleScreenBufferInfo(console, &info) && info.srWindow.Right > info.srWindow.Left)
        width = static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return true;
}

} // namespace quillbox::files
