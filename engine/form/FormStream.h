#pragma once

// The byte layout of binary form files: the resource header, the form stream's value codes and a bounds-checked
// cursor for reading it. Shared by the conversions and the tree reader.

#include "base/ByteSink.h"
#include "base/ByteSource.h"
#include "base/DecimalText.h"
#include "base/Error.h"
#include "float80/ExtendedFloat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace quillbox::form {

enum ValueCode : unsigned char {
    codeEndOfList = 0,
    codeList = 1,
    codeInt8 = 2,
    codeInt16 = 3,
    codeInt32 = 4,
    codeExtended = 5,
    codeString = 6,
    codeIdentifier = 7,
    codeFalse = 8,
    codeTrue = 9,
    codeBinary = 10,
    codeSet = 11,
    codeLongString = 12,
    codeNil = 13,
    codeCollection = 14,
    codeSingle = 15,
    codeCurrency = 16,
    codeDate = 17,
    codeWideString = 18,
    codeInt64 = 19,
    codeUtf8String = 20,
    codeDouble = 21,
};

// What follows each value code in the stream; codes of one shape are read and written by one case.
enum class PayloadShape : unsigned char {
    Unsupported,   // not a value (0) or beyond the format
    None,          // False, True, nil
    Integer,       // 1, 2, 4 or 8 bytes, signed
    Extended,      // 10 bytes
    IeeeFloat,     // 4 or 8 bytes: single, double, date
    Currency,      // 8 bytes, the value times 10000
    ShortString,   // length byte, bytes: string, identifier
    CountedBytes,  // 4-byte count, bytes: long string, UTF-8 string, binary block
    CountedUnits,  // 4-byte count, 2-byte units: wide string
    List,          // values up to code 0
    Set,           // short strings up to an empty one
    Collection,    // items up to byte 0
};

struct ValueCodeFacts {
    PayloadShape shape = PayloadShape::Unsupported;
    unsigned char size = 0;  // bytes of a fixed-size payload
    // The letter that names the code in the text, where the designer's text without it reads as another code:
    // before a string (upper case) or after a number (lower case); read in either case. 0 for none.
    char letter = 0;
};

inline constexpr unsigned char lastValueCode = codeDouble;

inline constexpr ValueCodeFacts valueCodeTable[lastValueCode + 1] = {
    {PayloadShape::Unsupported, 0},       {PayloadShape::List, 0},              {PayloadShape::Integer, 1},
    {PayloadShape::Integer, 2},           {PayloadShape::Integer, 4},           {PayloadShape::Extended, 10},
    {PayloadShape::ShortString, 0},       {PayloadShape::ShortString, 0},       {PayloadShape::None, 0},
    {PayloadShape::None, 0},              {PayloadShape::CountedBytes, 0},      {PayloadShape::Set, 0},
    {PayloadShape::CountedBytes, 0, 'L'}, {PayloadShape::None, 0},              {PayloadShape::Collection, 0},
    {PayloadShape::IeeeFloat, 4, 's'},    {PayloadShape::Currency, 8, 'c'},     {PayloadShape::IeeeFloat, 8, 'd'},
    {PayloadShape::CountedUnits, 0, 'W'}, {PayloadShape::Integer, 8},           {PayloadShape::CountedBytes, 0, 'U'},
    {PayloadShape::IeeeFloat, 8, 'r'},
};

inline constexpr ValueCodeFacts valueCodeFacts(unsigned char code)
{
    return code <= lastValueCode ? valueCodeTable[code] : ValueCodeFacts{};
}

// The letter of a code's notation in the text, or 0.
inline constexpr char notationLetter(unsigned char code)
{
    return valueCodeFacts(code).letter;
}

// The codes the notation letters name, by letter in either case: those named before a string and those named
// after a number, one look-up per token.
struct NotationCodes {
    unsigned char beforeString[256] = {};
    unsigned char afterNumber[256] = {};
};

inline constexpr NotationCodes notationCodes = [] {
    NotationCodes codes;
    for (unsigned char code = 0; code <= lastValueCode; ++code) {
        const ValueCodeFacts facts = valueCodeTable[code];
        if (!facts.letter)
            continue;
        const bool string = facts.shape == PayloadShape::CountedBytes || facts.shape == PayloadShape::CountedUnits;
        auto& byLetter = string ? codes.beforeString : codes.afterNumber;
        byLetter[static_cast<unsigned char>(facts.letter | 0x20)] = code;
        byLetter[static_cast<unsigned char>(facts.letter & ~0x20)] = code;
    }
    return codes;
}();

// The code a letter directly before a string names (long, wide, UTF-8), or 0.
inline constexpr unsigned char stringNotationCode(char letter)
{
    return notationCodes.beforeString[static_cast<unsigned char>(letter)];
}

// The code a letter directly after a number names (single, currency, date, double), or 0.
inline constexpr unsigned char numberNotationCode(char letter)
{
    return notationCodes.afterNumber[static_cast<unsigned char>(letter)];
}

inline constexpr bool isIntegerCode(unsigned char code)
{
    return code == codeInt8 || code == codeInt16 || code == codeInt32;
}

// Where an object record's class name would start, a byte of 0xF0 or more holds these flags in its low bits.
inline constexpr unsigned char objectFlagsMark = 0xF0;
inline constexpr unsigned char flagInherited = 1;
inline constexpr unsigned char flagChildPosition = 2;
inline constexpr unsigned char flagInline = 4;
inline constexpr unsigned char knownObjectFlags = flagInherited | flagChildPosition | flagInline;

// A collection item opens with this byte, after its optional order value.
inline constexpr unsigned char collectionItemMark = 1;

inline constexpr std::string_view signature = "TPF0";

// Objects and list values together may nest this deep; both directions use the same bound, so whatever one
// of them reads the other reads back. Real forms stay far below it, and the bound keeps recursion small.
inline constexpr int maxNesting = 256;

// The reader finds the end of the resource name only within the first 79 bytes of a file, so a written
// header's name (the root class name) must end there too.
inline constexpr std::size_t maxResourceName = 75;

// The text reader's window: a longer line of text cannot be read back.
inline constexpr std::size_t maxTextLine = 4094;

inline constexpr std::size_t maxShortString = 255;

// A first byte of 0xF0 or more in an object record is a flags byte, so a class name is shorter.
inline constexpr std::size_t maxClassName = 0xEF;

// Reads the form stream from a position, failing with "Stream read error" where the bytes run out. Lengths
// are checked against what is left before anything is taken, so a bad length costs no memory.
//
// Over a chunked input the bytes are read on as they are needed. A view taken then lasts until the next read
// that has to fetch more: until then it is safe, and prefetch(n) makes sure that the next n bytes need no fetch.
// settle() tells that no view taken so far is looked at any more, so that the input may drop those bytes.
class ByteReader {
public:
    ByteReader(std::string_view data, std::size_t position)
        : p_(data.data() + position), end_(data.data() + data.size()), settled_(p_)
    {
    }
    // At position in input's held bytes.
    ByteReader(ChunkedInput& input, std::size_t position)
        : p_(input.held().data() + position), end_(input.held().data() + input.held().size()), settled_(p_),
          input_(&input)
    {
    }

    unsigned char byte()
    {
        if (p_ == end_)
            more(1);
        return static_cast<unsigned char>(*p_++);
    }

    std::string_view take(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - p_) < n)
            more(n);
        const std::string_view bytes(p_, n);
        p_ += n;
        return bytes;
    }

    std::string_view shortString() { return take(byte()); }

    std::int32_t int8() { return static_cast<std::int8_t>(byte()); }
    std::int32_t int16() { return static_cast<std::int16_t>(littleEndian(take(2))); }
    std::int32_t int32() { return static_cast<std::int32_t>(littleEndian(take(4))); }
    std::uint32_t uint32() { return static_cast<std::uint32_t>(littleEndian(take(4))); }
    std::uint64_t uint64() { return littleEndian(take(8)); }

    // A signed integer of 1, 2, 4 or 8 bytes.
    std::int64_t integer(std::size_t size)
    {
        const std::uint64_t bits = littleEndian(take(size));
        const unsigned shift = static_cast<unsigned>(64 - 8 * size);
        return static_cast<std::int64_t>(bits << shift) >> shift;
    }

    // The byte at hand without taking it, or nothing at the end.
    int peek()
    {
        if (p_ == end_ && !fetch(1))
            return -1;
        return static_cast<unsigned char>(*p_);
    }

    ExtendedBytes extended()
    {
        ExtendedBytes bytes;
        std::memcpy(bytes.data(), take(bytes.size()).data(), bytes.size());
        return bytes;
    }

    // The next n bytes, as far as there are any, at hand: taking them fetches nothing.
    void prefetch(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - p_) < n)
            fetch(n);
    }

    // Everything taken so far is done with.
    void settle() { settled_ = p_; }

private:
    static std::uint64_t littleEndian(std::string_view bytes)
    {
        std::uint64_t v = 0;
        for (std::size_t k = bytes.size(); k-- > 0;)
            v = (v << 8) | static_cast<unsigned char>(bytes[k]);
        return v;
    }

    // At least n bytes at hand, or the stream ends short of them.
    void more(std::size_t n)
    {
        if (!fetch(n))
            fail(msg::streamReadError);
    }

    // Reads on until n bytes are at hand; false where the input ends first (or there is no input to read on).
    // The bytes before the settled point may go; those after it stay, moved.
    bool fetch(std::size_t n)
    {
        if (!input_)
            return false;
        input_->release(static_cast<std::size_t>(settled_ - input_->held().data()));
        const auto ahead = static_cast<std::size_t>(p_ - settled_);
        const bool enough = input_->need(ahead + n);
        const std::string_view held = input_->held();
        settled_ = held.data();
        p_ = settled_ + ahead;
        end_ = held.data() + held.size();
        return enough;
    }

    const char* p_;
    const char* end_;
    const char* settled_;
    ChunkedInput* input_ = nullptr;
};

// The payload bytes of the smallest integer code that holds value: 1, 2 or 4, or 8 beyond 32 bits.
inline constexpr std::size_t integerPayloadSize(std::int64_t value)
{
    return value >= -128 && value <= 127             ? 1
           : value >= -32768 && value <= 32767       ? 2
           : value >= INT32_MIN && value <= INT32_MAX ? 4
                                                      : 8;
}

// The integer code of a payload of 1, 2, 4 or 8 bytes.
inline constexpr unsigned char integerCodeOfSize(std::size_t size)
{
    return size == 1 ? codeInt8 : size == 2 ? codeInt16 : size == 4 ? codeInt32 : codeInt64;
}

// Which bytes of a conversion's output may go on to its sink: all those written before the room asked for (a
// writer that only ever patches counts behind it), or those before the last settle() (a writer that may take back
// or look back over the line at hand).
enum class Draining : unsigned char { Written, Settled };

// The output of a conversion, grown in steps of up to 64 KiB: small appends are then stores behind one test of the
// room left, rather than calls that each fill and terminate the string. The string holds zeros beyond the output
// until finish(). With a sink, the string is a window of about a MiB at the output's end: bytes before it have
// gone on to the sink, and offsets (size, truncate, patch) still count from the output's start.
class OutputBuffer {
public:
    explicit OutputBuffer(std::string& out) : out_(out) { synced(); }
    OutputBuffer(std::string& out, ByteSink& sink, Draining draining)
        : out_(out), sink_(&sink), drainAll_(draining == Draining::Written), drainFrom_(sinkWindow())
    {
        out_.clear();
        synced();
    }

    char* extend(std::size_t n)
    {
        if (static_cast<std::size_t>(room_ - next_) < n + slack)
            grow(n);
        char* const p = next_;
        next_ += n;
        return p;
    }

    // Bytes past those extend gives that may be written (and are then overwritten or dropped), so that short
    // pieces can be stored in whole words.
    static constexpr std::size_t slack = 32;

    // The window's size from which bytes go on to the sink: a MiB, unless a test asks for less.
    static std::size_t sinkWindow();

    void operator+=(char c) { *extend(1) = c; }
    void operator+=(std::string_view s)
    {
        if (!s.empty())  // an empty view may have no data to copy from
            std::memcpy(extend(s.size()), s.data(), s.size());
    }
    void append(std::size_t n, char c) { std::memset(extend(n), c, n); }
    // s at the end; a large one goes straight on to a sink that takes every byte written, not through the window.
    void appendBytes(std::string_view s)
    {
        if (sink_ && drainAll_ && s.size() >= drainFrom_)
            passOn(s);
        else
            *this += s;
    }

    std::size_t size() const { return passed_ + local(); }
    // n is never before the bytes that went on to the sink.
    void truncate(std::size_t n) { next_ = out_.data() + (n - passed_); }
    // The bytes still held (all of them without a sink).
    std::string_view text() const { return {out_.data(), local()}; }
    // Everything before here may go on to the sink: it is neither taken back nor looked at again.
    void settle() { settled_ = local(); }
    // Where the line at hand starts.
    std::size_t lineStart() const
    {
        const std::size_t at = text().rfind('\n');
        return at == std::string_view::npos ? passedLineStart_ : passed_ + at + 1;
    }
    // Inserts s at offset at; false where at lies in what went on to the sink.
    bool insert(std::size_t at, std::string_view s)
    {
        if (at < passed_)
            return false;
        const std::size_t size = local();
        out_.insert(at - passed_, s);
        if (at - passed_ <= settled_)
            settled_ += s.size();
        setPlaces(size + s.size());
        return true;
    }
    // Writes bytes again at offset at, in the window or through the sink.
    void patch(std::size_t at, std::string_view bytes)
    {
        const std::size_t passedPart = at < passed_ ? std::min(passed_ - at, bytes.size()) : 0;
        if (passedPart)
            sink_->overwrite(at, bytes.substr(0, passedPart));
        if (passedPart < bytes.size())
            std::memcpy(out_.data() + (at + passedPart - passed_), bytes.data() + passedPart,
                        bytes.size() - passedPart);
    }

    void synced() { setPlaces(out_.size()); }

    // The output complete: in the string, or all of it given to the sink.
    void finish()
    {
        out_.resize(local());
        if (sink_) {
            sink_->append(out_);
            passed_ += out_.size();
            out_.clear();
            synced();
        }
    }

private:
    // Out of line, so that extend stays small enough to be inlined wherever bytes are written.
    void grow(std::size_t n);
    void drain();
    void passOn(std::string_view s);

    std::size_t local() const { return static_cast<std::size_t>(next_ - out_.data()); }
    void setPlaces(std::size_t size)
    {
        next_ = out_.data() + size;
        room_ = out_.data() + out_.size();
    }

    std::string& out_;
    char* next_ = nullptr;  // where the next byte goes
    char* room_ = nullptr;  // the end of the room the string holds
    ByteSink* sink_ = nullptr;
    bool drainAll_ = false;
    std::size_t drainFrom_ = 0;
    std::size_t passed_ = 0;           // bytes gone on to the sink
    std::size_t passedLineStart_ = 0;  // where the last line that started in them starts
    std::size_t settled_ = 0;          // of the window, what may go on to the sink
};

// Stores value as size little-endian bytes at p: the one writer of the stream's multi-byte numbers.
inline void storeLittleEndian(char* p, std::uint64_t value, std::size_t size)
{
    for (std::size_t k = 0; k < size; ++k, value >>= 8)
        p[k] = static_cast<char>(value & 0xFFu);
}

// The offset of the root object record: after the resource header and the checked signature.
std::size_t formStreamStart(std::string_view file);

// Appends the resource header for a form stream whose root class name is given, with a data size of 0 to be
// patched by patchResourceHeader once the stream is complete. Returns the offset of the size field.
std::size_t appendResourceHeader(std::string& out, std::string_view rootClassName);
void patchResourceHeader(std::string& out, std::size_t sizeField, std::size_t streamSize);

// The size of the resource header appendResourceHeader writes for this root class name, failing as it fails.
std::size_t resourceHeaderSize(std::string_view rootClassName);

// Fails as patchResourceHeader does where a form stream is too large for the header's size field.
void checkStreamSize(std::size_t streamSize);

// Where a ByteWriter puts its bytes: n more at the end of a string, or of a conversion's output buffer.
inline char* extendBy(std::string& out, std::size_t n)
{
    const std::size_t at = out.size();
    out.resize(at + n);
    return out.data() + at;
}
inline char* extendBy(OutputBuffer& out, std::size_t n) { return out.extend(n); }
inline void appendTo(std::string& out, std::string_view bytes) { out.append(bytes); }
inline void appendTo(OutputBuffer& out, std::string_view bytes) { out.appendBytes(bytes); }
inline void patchAt(std::string& out, std::size_t at, std::string_view bytes) { out.replace(at, bytes.size(), bytes); }
inline void patchAt(OutputBuffer& out, std::size_t at, std::string_view bytes) { out.patch(at, bytes); }
inline void truncateTo(std::string& out, std::size_t n) { out.resize(n); }
inline void truncateTo(OutputBuffer& out, std::size_t n) { out.truncate(n); }

// Writes the form stream, one method per payload shape, the mirror of ByteReader: into a string, or into the
// output buffer of a conversion.
template <typename Out>
class BasicByteWriter {
public:
    explicit BasicByteWriter(Out& out) : out_(out) {}

    void byte(unsigned char b) { *extendBy(out_, 1) = static_cast<char>(b); }
    void bytes(std::string_view b) { appendTo(out_, b); }

    // The caller keeps s within 255 bytes.
    void shortString(std::string_view s)
    {
        char* const p = extendBy(out_, 1 + s.size());
        *p = static_cast<char>(s.size());
        if (!s.empty())
            std::memcpy(p + 1, s.data(), s.size());
    }

    void littleEndian(std::uint64_t value, std::size_t size) { storeLittleEndian(extendBy(out_, size), value, size); }

    // A 4-byte count, then the bytes; fails where the count does not fit.
    void countedBytes(std::string_view b)
    {
        if (b.size() > 0xFFFFFFFFu)
            fail(msg::streamWriteError);
        littleEndian(b.size(), 4);
        bytes(b);
    }

    // The value with the smallest of the codes 2, 3 and 4 that holds it, or code 19 beyond 32 bits.
    void integer(std::int64_t value)
    {
        const std::size_t size = integerPayloadSize(value);
        char* const p = extendBy(out_, 1 + size);
        p[0] = static_cast<char>(integerCodeOfSize(size));
        storeLittleEndian(p + 1, static_cast<std::uint64_t>(value), size);
    }

    // n bytes more, for the caller to fill.
    char* extend(std::size_t n) { return extendBy(out_, n); }
    void patch32(std::size_t at, std::uint32_t value)
    {
        char bytes[4];
        storeLittleEndian(bytes, value, 4);
        patchAt(out_, at, {bytes, 4});
    }
    std::size_t size() const { return out_.size(); }
    void truncate(std::size_t n) { truncateTo(out_, n); }

    // The resource header with a data size to patch; returns the offset of its size field.
    std::size_t resourceHeader(std::string_view rootClassName)
    {
        std::string header;
        const std::size_t sizeField = appendResourceHeader(header, rootClassName);
        const std::size_t at = size();
        bytes(header);
        return at + sizeField;
    }
    void patchHeader(std::size_t sizeField, std::size_t streamSize)
    {
        checkStreamSize(streamSize);
        patch32(sizeField, static_cast<std::uint32_t>(streamSize));
    }

    Out& out() { return out_; }

private:
    Out& out_;
};

using ByteWriter = BasicByteWriter<std::string>;


// "Unsupported property value type N" for a value code the form stream does not define.
[[noreturn]] void failUnsupportedValueCode(unsigned char code);

inline constexpr bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline constexpr bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Runs a conversion that appends to output. On failure output is as it was: nothing converted is kept.
template <typename Convert>
void convertInto(std::string& output, std::size_t expectedSize, Convert&& convert)
{
    const std::size_t oldSize = output.size();
    try {
        withOutOfMemoryReported([&] {
            output.reserve(oldSize + expectedSize + 64);
            convert();
        });
    } catch (...) {
        output.resize(oldSize);
        throw;
    }
}

} // namespace quillbox::form
