/*
 * Holds the slower paths of a conversion's output window, and reads and writes the resource
 * header. OutputBuffer::extend calls grow when room runs out; grow may first drain bytes to the
 * sink, and enlarges the string only if there is still too little room. A header is written with a
 * size of 0, to be patched at the returned offset once the stream's length is known.
 */
#include "form/FormStream.h"

#include "base/Messages.h"
#include "form/Conversions.h"

#include <atomic>

namespace quillbox::form {

namespace {

// Relaxed order is enough, as no other data is published through this number. A buffer with a sink
// reads it once, when constructed.
std::atomic<std::size_t> sinkWindowBytes{std::size_t{1} << 20};

} // namespace

std::size_t OutputBuffer::sinkWindow()
{
    return sinkWindowBytes.load(std::memory_order_relaxed);
}

void OutputBuffer::grow(std::size_t n)
{
    if (sink_ && local() >= drainFrom_) {
        drain();
        if (static_cast<std::size_t>(room_ - next_) >= n + slack)
            return;
    }
    // Taken after drain, which may have shortened the window. Half of it, within 4 KiB to 64 KiB,
    // is the spare step: 1000 bytes held give 4096.
    const std::size_t size = local();
    // Steps grow with the output, so that a small one is not followed by a large run of zeros.
    std::size_t step = std::clamp<std::size_t>(size / 2, 1 << 12, 1 << 16);
    if (sink_)
        step = std::min(step, drainFrom_);  // a small window (of a test) drains as often as it says
    out_.resize(size + n + slack + step);
    setPlaces(size);
}

void OutputBuffer::drain()
{
    const std::size_t size = local();
    const std::size_t ready = drainAll_ ? size : settled_;
    if (ready == 0)
        return;
    // lineStart falls back on this when the window holds no break: with 1000 bytes passed before
    // and the last break at 40, the line starts at 1041.
    if (!drainAll_) {
        const std::size_t lastBreak = std::string_view(out_.data(), ready).rfind('\n');
        if (lastBreak != std::string_view::npos)
            passedLineStart_ = passed_ + lastBreak + 1;
    }
    sink_->appendWindow(out_, ready, size - ready);
    passed_ += ready;
    settled_ = 0;
    setPlaces(size - ready);
}

void OutputBuffer::passOn(std::string_view s)
{
    sink_->append({out_.data(), local()});
    sink_->append(s);
    // Counted before next_ is reset, because local() is computed from it.
    passed_ += local() + s.size();
    settled_ = 0;
    next_ = out_.data();
}

std::size_t formStreamStart(std::string_view file)
{
    // Only the first 79 bytes are looked at for the header, as the form designer's own reader does.
    constexpr std::size_t headerArea = 79;
    const std::string_view area = file.substr(0, headerArea);
    const auto at = [&](std::size_t i) { return i < area.size() ? static_cast<unsigned char>(area[i]) : 0u; };
    if (at(0) != 0xFF || at(1) != 10 || at(2) != 0)
        fail(msg::invalidStreamFormat);
    std::size_t n = 0;
    while (3 + n < headerArea && at(3 + n) != 0)
        ++n;
    // Here 76 name bytes went by without a 0, one more than maxResourceName. In a shorter file the
    // name ends where the bytes do, and the size test below fails instead.
    if (3 + n == headerArea)
        fail(msg::resourceNameTooLong);
    // The 10 are 3 mark bytes, the 0, 2 of flags and 4 of size: a name of 6 bytes puts the
    // signature at 16 and the root object at 20.
    const std::size_t start = n + 10;  // name, its 0, flags and data size are skipped unread
    if (file.size() < start + signature.size())
        fail(msg::streamReadError);
    if (file.substr(start, signature.size()) != signature)
        fail(msg::invalidStreamFormat);
    return start + signature.size();
}

std::size_t resourceHeaderSize(std::string_view rootClassName)
{
    if (rootClassName.size() > maxResourceName)
        fail(msg::rootClassNameTooLong, rootClassName);
    return rootClassName.size() + 10;
}

void checkStreamSize(std::size_t streamSize)
{
    if (streamSize > 0xFFFFFFFFu)
        fail(msg::streamWriteError);
}

std::size_t appendResourceHeader(std::string& out, std::string_view rootClassName)
{
    out.reserve(out.size() + resourceHeaderSize(rootClassName));
    out += '\xFF';
    out += '\x0A';
    out += '\0';
    for (const char c : rootClassName)
        out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    out += '\0';
    out += '\x30';
    out += '\x10';
    const std::size_t sizeField = out.size();
    out.append(4, '\0');
    return sizeField;
}

void patchResourceHeader(std::string& out, std::size_t sizeField, std::size_t streamSize)
{
    // Checked before the cast below, which would keep just the low 32 bits.
    checkStreamSize(streamSize);
    storeLittleEndian(out.data() + sizeField, static_cast<std::uint32_t>(streamSize), 4);
}

void failUnsupportedValueCode(unsigned char code)
{
    std::string number;
    appendDecimal(number, code);
    fail(msg::unsupportedValueCode, number);
}

} // namespace quillbox::form

namespace quillbox {

void setSinkWindowForTesting(std::size_t bytes)
{
    form::sinkWindowBytes.store(bytes == 0 ? std::size_t{1} << 20 : bytes, std::memory_order_relaxed);
}

} // namespace quillbox
