#pragma once

// What the fuzz targets share: a violation of a property is reported with the input's own evidence and ends
// the run at once, so that libFuzzer saves the input as a crash.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillbox::fuzz {

[[noreturn]] inline void violation(std::string_view what, std::string_view detail = {})
{
    std::fprintf(stderr, "\n*** property violated: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {})
{
    if (!holds)
        violation(what, detail);
}

inline std::string_view bytesOf(const unsigned char* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace quillbox::fuzz
