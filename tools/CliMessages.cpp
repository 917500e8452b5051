/*
 * Makes printable lines out of failures, paths and file bytes. failureText only words a failure
 * and leaves its bytes as they are; control bytes are replaced when printShown passes the line
 * through shownBytes, so text is escaped once, at the moment of printing.
 */
#include "CliMessages.h"

#include "files/PathText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quillbox::cli {

std::string shownBytes(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Unsigned first: where char is signed, a UTF-8 byte above 127 would be negative and pass
        // for a control byte.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            shown.append("#").append(std::to_string(byte));
        else
            shown += c;
    }
    return shown;
}

std::string failureText(const Error& failure, std::string_view fallbackPath)
{
    const std::string_view path = failure.path().empty() ? fallbackPath : std::string_view(failure.path());
    const std::string message = messageWithReason(failure);
    // A message that already starts with the path and ": " is left alone, so the path is not
    // printed twice.
    if (path.empty() || (message.size() > path.size() && message.starts_with(path)
                         && std::string_view(message).substr(path.size()).starts_with(": ")))
        return message;
    return std::string(path) + ": " + message;
}

std::string unreadableBecause(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(fileSystemPath(path), ec);
    // Asked before ec, which can be set for a missing file too.
    if (status.type() == fs::file_type::not_found)
        return "No such file or directory";
    if (ec)
        return ec.message();
    if (status.type() == fs::file_type::directory)
        return "a folder";
    if (status.type() != fs::file_type::regular)
        return "not a regular file";
    // Regular: opening it cannot block or touch a device.
    errno = 0;
#ifdef _WIN32
    std::FILE* const file = ::_wfopen(fileSystemPath(path).c_str(), L"rb");
#else
    std::FILE* const file = std::fopen(path.c_str(), "rb");
#endif
    if (!file)
        return errno ? std::strerror(errno) : "cannot be read";
    std::fclose(file);
    return {};
}

bool printShown(std::FILE* stream, std::string_view text)
{
    std::string line = shownBytes(text);
    // Added after the escaping, which would turn it into "#10".
    line += '\n';
    return std::fwrite(line.data(), 1, line.size(), stream) == line.size() && std::fflush(stream) == 0;
}

} // namespace quillbox::cli
