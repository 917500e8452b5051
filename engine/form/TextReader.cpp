// Text form to binary form file: tokenizer and parser in one pass, writing the stream as it reads. The same
// reader, with an output that only counts, checks a text without building anything.

#include "float80/ExtendedFloat.h"
#include "form/FormStream.h"
#include "form/Conversions.h"
#include "form/FormWalker.h"
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace quillbox {

namespace {

using namespace form;

enum class TokenKind { End, Name, String, Integer, Float, Char };

constexpr signed char hexDigitValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<signed char>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<signed char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<signed char>(c - 'a' + 10);
    return -1;
}

// Binary blocks are most of a large form's text: one look-up per digit instead of three comparisons.
constexpr auto hexValues = [] {
    std::array<signed char, 256> values{};
    for (unsigned c = 0; c < 256; ++c)
        values[c] = hexDigitValue(c);
    return values;
}();

signed char hexValue(char c)
{
    return hexValues[static_cast<unsigned char>(c)];
}

// Classes of the characters the tokenizer runs over, one look-up per character.
constexpr unsigned char blankInLine = 1;  // a blank that does not break the line
constexpr unsigned char endsQuotedRun = 2;
constexpr unsigned char digitClass = 4;
constexpr unsigned char floatClass = 8;  // digits, "+", "-", ".", "E" and "e"
constexpr auto charClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (unsigned c = 0; c < 256; ++c) {
        unsigned char k = 0;
        if (c >= 1 && c <= 32 && c != '\n' && c != '\r')
            k |= blankInLine;
        if (c == '\'' || c == '\r' || c == '\n' || c == 0)
            k |= endsQuotedRun;
        if (c >= '0' && c <= '9')
            k |= digitClass | floatClass;
        if (c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')
            k |= floatClass;
        classes[c] = k;
    }
    return classes;
}();

bool hasClass(char c, unsigned char k)
{
    return (charClasses[static_cast<unsigned char>(c)] & k) != 0;
}

// Eight characters at a time: binary blocks and indentation are most of a large form's text.
constexpr std::uint64_t eachByte = 0x0101010101010101u;
constexpr std::uint64_t highBits = 0x8080808080808080u;

std::uint64_t load8(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);  // the platforms we build for are little-endian
    return word;
}

// The high bit of each byte of word (all below 128) that lies in lo to hi.
constexpr std::uint64_t bytesInRange(std::uint64_t word, unsigned lo, unsigned hi)
{
    return (word + eachByte * (128 - lo)) & ~(word + eachByte * (127 - hi)) & highBits;
}

// The high bit of each byte that is a letter A-F or a-f, or nothing where a byte is no hexadecimal digit.
constexpr std::optional<std::uint64_t> hexLetters(std::uint64_t word)
{
    if (word & highBits)
        return std::nullopt;
    const std::uint64_t digits = bytesInRange(word, '0', '9');
    const std::uint64_t letters = bytesInRange(word | eachByte * 0x20, 'a', 'f');
    if ((digits | letters) != highBits)
        return std::nullopt;
    return letters;
}

// The four bytes of eight hexadecimal digits, high digit first, given their letters.
constexpr std::uint32_t hexBytes(std::uint64_t word, std::uint64_t letters)
{
    const std::uint64_t values = (word & eachByte * 0x0F) + (letters >> 7) * 9;
    std::uint64_t t = ((values << 4) | (values >> 8)) & 0x00FF00FF00FF00FFu;
    t = (t | (t >> 8)) & 0x0000FFFF0000FFFFu;
    return static_cast<std::uint32_t>(t | (t >> 16));
}

#if defined(__SSE2__) || defined(_M_X64)
// Sixteen bytes at a time where the processor has 16-byte registers (every x86-64 one does): those of c that lie
// in lo to hi, all bits set. Bytes of 128 and above compare as negative, so they lie in no range of ASCII.
__m128i bytesInRange16(__m128i c, char lo, char hi)
{
    return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(lo - 1))),
                         _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(hi + 1)), c));
}

__m128i hexLetters16(__m128i c)
{
    return bytesInRange16(_mm_or_si128(c, _mm_set1_epi8(0x20)), 'a', 'f');
}

bool allHexDigits16(__m128i c, __m128i letters)
{
    return _mm_movemask_epi8(_mm_or_si128(bytesInRange16(c, '0', '9'), letters)) == 0xFFFF;
}
#endif

// The length of the run of digit pairs at run.
std::size_t hexPairsLength(const char* run, std::size_t rest)
{
    std::size_t k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; rest - k >= 16; k += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + k));
        if (!allHexDigits16(in, hexLetters16(in)))
            break;
    }
#endif
    while (rest - k >= 8 && hexLetters(load8(run + k)))
        k += 8;
    while (k + 1 < rest && hexValue(run[k]) >= 0 && hexValue(run[k + 1]) >= 0)
        k += 2;
    return k;
}

// Decodes the run of digit pairs at run into bytes, which has room for rest / 2; returns the run's length.
std::size_t decodeHexPairs(const char* run, std::size_t rest, char* bytes)
{
    std::size_t k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; rest - k >= 16; k += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + k));
        const __m128i letters = hexLetters16(in);
        if (!allHexDigits16(in, letters))
            break;
        const __m128i values = _mm_add_epi8(_mm_and_si128(in, _mm_set1_epi8(0x0F)),
                                            _mm_and_si128(letters, _mm_set1_epi8(9)));
        // Each 16-bit lane holds a pair, its high digit in the low byte.
        const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x0F)), 4),
                                           _mm_srli_epi16(values, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + k / 2), _mm_packus_epi16(pairs, pairs));
    }
#endif
    for (; rest - k >= 8; k += 8) {
        const std::uint64_t word = load8(run + k);
        const auto letters = hexLetters(word);
        if (!letters)
            break;
        const std::uint32_t four = hexBytes(word, *letters);
        std::memcpy(bytes + k / 2, &four, 4);
    }
    for (; k + 1 < rest && hexValue(run[k]) >= 0 && hexValue(run[k + 1]) >= 0; k += 2)
        bytes[k / 2] = static_cast<char>(hexValue(run[k]) << 4 | hexValue(run[k + 1]));
    return k;
}

// A name token against a keyword in lower-case letters, letters compared in any case.
bool isKeywordText(std::string_view token, std::string_view keyword)
{
    if (token.size() != keyword.size())
        return false;
    for (std::size_t k = 0; k < token.size(); ++k)
        if (static_cast<char>(token[k] | 0x20) != keyword[k])
            return false;
    return true;
}

// Where the reader's bytes go: into the form file being built.
class FormOut {
public:
    static constexpr bool builds = true;

    explicit FormOut(OutputBuffer& out) : out_(out) {}

    void byte(char c) { out_ += c; }
    void bytes(std::string_view b) { out_ += b; }
    void shortString(std::string_view s)
    {
        char* const p = out_.extend(1 + s.size());
        *p = static_cast<char>(s.size());
        if (!s.empty())  // an empty view may have no data to copy from
            std::memcpy(p + 1, s.data(), s.size());
    }
    // The value with the smallest integer code that holds it.
    void integer(std::int64_t value)
    {
        const std::size_t size = integerPayloadSize(value);
        char* const p = out_.extend(1 + size);
        p[0] = static_cast<char>(integerCodeOfSize(size));
        writeLittleEndian(p + 1, static_cast<std::uint64_t>(value), size);
    }
    void littleEndian(std::uint64_t value, std::size_t size) { writeLittleEndian(out_.extend(size), value, size); }
    // n bytes more, for the caller to fill.
    char* extend(std::size_t n) { return out_.extend(n); }
    void patch32(std::size_t at, std::uint32_t value) { writeLittleEndian(out_.data() + at, value, 4); }
    std::size_t resourceHeader(std::string_view rootClassName)
    {
        const std::size_t sizeField = appendResourceHeader(out_.string(), rootClassName);
        out_.synced();
        return sizeField;
    }
    void patchHeader(std::size_t sizeField, std::size_t streamSize)
    {
        checkStreamSize(streamSize);
        patch32(sizeField, static_cast<std::uint32_t>(streamSize));
    }
    std::size_t size() const { return out_.size(); }
    void truncate(std::size_t n) { out_.truncate(n); }

private:
    static void writeLittleEndian(char* p, std::uint64_t value, std::size_t size)
    {
        for (std::size_t k = 0; k < size; ++k, value >>= 8)
            p[k] = static_cast<char>(value & 0xFFu);
    }

    OutputBuffer& out_;
};

// Where the reader's bytes go when a text is only checked: nowhere. Only their number is kept, for the limits
// that depend on it.
class CountOut {
public:
    static constexpr bool builds = false;

    void byte(char) { ++size_; }
    void bytes(std::string_view b) { size_ += b.size(); }
    void shortString(std::string_view s) { size_ += 1 + s.size(); }
    void integer(std::int64_t value) { size_ += 1 + integerPayloadSize(value); }
    void littleEndian(std::uint64_t, std::size_t size) { size_ += size; }
    char* extend(std::size_t n)
    {
        size_ += n;
        return nullptr;
    }
    void patch32(std::size_t, std::uint32_t) {}
    std::size_t resourceHeader(std::string_view rootClassName)
    {
        size_ += resourceHeaderSize(rootClassName);
        return size_ - 4;
    }
    void patchHeader(std::size_t, std::size_t streamSize) { checkStreamSize(streamSize); }
    std::size_t size() const { return size_; }

private:
    std::size_t size_ = 0;
};

// Messages quote at most a token's first 255 characters.
std::string_view quoted(std::string_view token)
{
    return token.substr(0, maxShortString);
}

// Decimal tokens within 64 bits, "$" tokens as a 32-bit pattern.
std::int64_t integerValue(std::string_view token)
{
    std::uint64_t value = 0;
    bool valid = token.size() <= maxShortString;
    if (token[0] == '$') {
        valid = valid && token.size() > 1;
        for (std::size_t k = 1; valid && k < token.size(); ++k) {
            value = value * 16 + static_cast<std::uint64_t>(hexValue(token[k]));
            valid = value <= 0xFFFFFFFFu;
        }
        if (!valid)
            fail(msg::invalidInteger, quoted(token));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    const bool negative = token[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    // Up to 18 digits cannot overflow.
    if (token.size() > first && token.size() - first <= 18) {
        std::int64_t small = 0;
        for (std::size_t k = first; k < token.size(); ++k)
            small = small * 10 + (token[k] - '0');
        return negative ? -small : small;
    }
    valid = valid && token.size() > first;
    const std::uint64_t limit = negative ? 0x8000000000000000u : 0x7FFFFFFFFFFFFFFFu;
    for (std::size_t k = first; valid && k < token.size(); ++k) {
        const auto digit = static_cast<std::uint64_t>(token[k] - '0');
        valid = value <= (limit - digit) / 10;
        value = value * 10 + digit;
    }
    if (!valid)
        fail(msg::invalidInteger, quoted(token));
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// A currency token without its "c": an exact decimal with at most four significant decimals, in units of
// 1/10000.
std::optional<std::int64_t> currencyValue(std::string_view number)
{
    const bool negative = !number.empty() && number[0] == '-';
    std::size_t k = negative ? 1 : 0;
    std::uint64_t value = 0;
    int decimals = -1;  // digits after the point, once there is one
    bool digits = false;
    const std::uint64_t limit = negative ? 0x8000000000000000u : 0x7FFFFFFFFFFFFFFFu;
    for (; k < number.size(); ++k) {
        const char c = number[k];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (!isDigit(c))
            return std::nullopt;
        digits = true;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (decimals >= 4) {
            if (digit != 0)
                return std::nullopt;
            continue;
        }
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        if (decimals >= 0)
            ++decimals;
    }
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
        if (value > limit / 10)
            return std::nullopt;
        value *= 10;
    }
    if (!digits)
        return std::nullopt;
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

template <typename Float>
std::optional<Float> ieeeValue(std::string_view number)
{
    Float value{};
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc() || result.ptr != number.data() + number.size())
        return std::nullopt;
    return value;
}

template <typename Out>
class TextReader {
public:
    TextReader(std::string_view text, Out& out) : text_(text), out_(out) {}

    void run(RestOfText rest)
    {
        // A UTF-8 byte order mark says that names may hold UTF-8 and quoted runs of wide strings are UTF-8.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
            utf8_ = true;
            nameClasses_ = nameClasses.data();
        }
        checkLineLength(pos_);
        next();
        object(true);
        if (rest == RestOfText::Refused)
            refuseTextAfterRoot();
    }

private:
    // The tokenizer's place, kept to look a token ahead and to read strings again as wide strings.
    struct Place {
        std::size_t pos;
        int line;
        int tokenLine;
        std::size_t tokenStart;
        TokenKind kind;
        std::string_view token;
        char marker;
    };

    Place place() const { return {pos_, line_, tokenLine_, tokenStart_, kind_, token_, marker_}; }
    void restore(const Place& p)
    {
        pos_ = p.pos;
        line_ = p.line;
        tokenLine_ = p.tokenLine;
        tokenStart_ = p.tokenStart;
        kind_ = p.kind;
        token_ = p.token;
        marker_ = p.marker;
    }

    // Reader messages name the line of the token at hand.
    [[noreturn]] void failOnLine(std::string_view pattern, std::string_view argument = {}) const
    {
        failAt(tokenLine_, pattern, argument);
    }

    [[noreturn]] static void failAt(int lineNumber, std::string_view pattern, std::string_view argument = {})
    {
        std::string message = formatMessage(pattern, argument);
        message += " on line ";
        appendDecimal(message, lineNumber);
        throw Error(message);
    }

    // From just after the root's "end": blanks and line breaks only, up to the end of the text. Its lines are not
    // read, so their length does not count.
    void refuseTextAfterRoot() const
    {
        int line = line_;
        for (std::size_t p = pos_; p < text_.size(); ++p) {
            const char c = text_[p];
            if (c == '\n' || (c == '\r' && (p + 1 == text_.size() || text_[p + 1] != '\n')))
                ++line;
            else if (!hasClass(c, blankInLine) && c != '\r')
                failAt(line, msg::textAfterRoot);
        }
    }

    // Called on entering each line (which ends at CR LF, LF or CR): the form designer's reader cannot hold a
    // longer line. Lines are cleared in bulk ahead of the reader, a window of the longest line at a time: every
    // line that starts at or before the last line feed of a window ends within it. Only a window without a line
    // feed needs the exact test, for which the next line feed is kept, so that a text broken by CRs alone is not
    // searched again for every line.
    void checkLineLength(std::size_t start)
    {
        if (start >= clearedUpTo_)
            checkLineLengthAhead(start);
    }

    void checkLineLengthAhead(std::size_t start)
    {
        clearLinesAhead(start);
        if (start < clearedUpTo_)
            return;
        if (!nextLfKnown_ || nextLf_ < start) {
            const void* lf = std::memchr(text_.data() + start, '\n', text_.size() - start);
            nextLf_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) : text_.size();
            nextLfKnown_ = true;
        }
        std::size_t length = nextLf_ - start;
        if (length > 0 && text_[start + length - 1] == '\r')
            --length;
        if (length > maxTextLine && !std::memchr(text_.data() + start, '\r', maxTextLine + 1))
            failAt(line_, msg::lineTooLong);
    }

    void clearLinesAhead(std::size_t start)
    {
        constexpr std::size_t ahead = 1 << 16;
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        std::size_t s = start;
        while (s - start < ahead) {
            if (size - s <= maxTextLine) {
                s = size + 1;  // every line from s on ends by the end of the text
                break;
            }
            const std::size_t lf = lastLineFeed(data + s, maxTextLine + 1);
            if (lf == npos)
                break;
            s += lf + 1;
        }
        clearedUpTo_ = s;
    }

    static constexpr std::size_t npos = std::string_view::npos;

    // The offset of the last line feed among the n bytes at p.
    static std::size_t lastLineFeed(const char* p, std::size_t n)
    {
        std::size_t k = n;
        for (; k >= 8; k -= 8) {
            const std::uint64_t x = load8(p + k - 8) ^ (eachByte * '\n');
            const std::uint64_t low7 = eachByte * 0x7F;
            const std::uint64_t zero = ~(((x & low7) + low7) | x | low7);  // the high bit of each zero byte
            if (zero)
                return k - 8 + static_cast<std::size_t>((63 - std::countl_zero(zero)) / 8);
        }
        while (k-- > 0)
            if (p[k] == '\n')
                return k;
        return npos;
    }

    void skipBlanks()
    {
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        std::size_t p = pos_;
        for (;;) {
            while (size - p >= 8 && load8(data + p) == eachByte * ' ')
                p += 8;
            while (p < size && hasClass(data[p], blankInLine))
                ++p;
            if (p == size)
                break;
            if (data[p] == '\r') {
                ++p;
                if (p < size && data[p] == '\n')
                    ++p;  // CR LF ends one line
            } else if (data[p] == '\n') {
                ++p;
            } else {
                break;
            }
            ++line_;
            checkLineLength(p);
        }
        pos_ = p;
    }

    bool nameStart(char c) const { return nameClasses_[static_cast<unsigned char>(c)] & nameStartClass; }
    bool nameChar(char c) const { return nameClasses_[static_cast<unsigned char>(c)] & nameCharClass; }

    static bool isStringStart(char c) { return c == '#' || c == '\''; }

    void next()
    {
        skipBlanks();
        tokenLine_ = line_;
        tokenStart_ = pos_;
        marker_ = '\0';
        const std::size_t start = pos_;
        if (pos_ == text_.size() || text_[pos_] == '\0') {
            kind_ = TokenKind::End;
            token_ = {};
            return;
        }
        const char c = text_[pos_];
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        if (nameStart(c)) {
            // The loop works on locals, as stores to out_ could otherwise alias the members.
            const unsigned char* const classes = nameClasses_;
            std::size_t p = pos_ + 1;
            while (p < size && (classes[static_cast<unsigned char>(data[p])] & nameCharClass))
                ++p;
            pos_ = p;
            // A letter directly before a string names the string's code: L long, W wide, U UTF-8.
            if (pos_ == start + 1 && pos_ < text_.size() && isStringStart(text_[pos_])) {
                const char upper = static_cast<char>(c & ~0x20);
                if (upper == 'L' || upper == 'W' || upper == 'U') {
                    marker_ = upper;
                    stringToken();
                    return;
                }
            }
            kind_ = TokenKind::Name;
            token_ = text_.substr(start, pos_ - start);
            if (token_.size() > maxShortString)
                failOnLine(msg::nameTooLong);
        } else if (isStringStart(c)) {
            stringToken();
        } else if (c == '$') {
            std::size_t p = pos_ + 1;
            while (p < size && hexValue(data[p]) >= 0)
                ++p;
            pos_ = p;
            kind_ = TokenKind::Integer;
            token_ = text_.substr(start, pos_ - start);
        } else if (c == '-' || isDigit(c)) {
            std::size_t p = pos_ + 1;
            while (p < size && hasClass(data[p], digitClass))
                ++p;
            kind_ = TokenKind::Integer;
            if (p < size && hasClass(data[p], floatClass)) {
                while (p < size && hasClass(data[p], floatClass))
                    ++p;
                kind_ = TokenKind::Float;
            }
            pos_ = p;
            // A letter directly after the number names its code: s single, c currency, d date, r double.
            if (pos_ < text_.size()) {
                const char suffix = static_cast<char>(text_[pos_] | 0x20);
                if ((suffix == 's' || suffix == 'c' || suffix == 'd' || suffix == 'r')
                    && (pos_ + 1 == text_.size() || !nameChar(text_[pos_ + 1]))) {
                    marker_ = suffix;
                    kind_ = TokenKind::Float;
                    ++pos_;
                }
            }
            token_ = text_.substr(start, pos_ - start);
        } else {
            ++pos_;
            kind_ = TokenKind::Char;
            token_ = text_.substr(start, 1);
        }
    }

    // A quoted run from just after its opening apostrophe; two apostrophes stand for one. Calls take(begin,
    // end) for each piece of the run's text.
    template <typename Take>
    void quotedRun(Take&& take)
    {
        for (;;) {
            const std::size_t runStart = pos_;
            const char* const data = text_.data();
            const std::size_t size = text_.size();
            std::size_t p = pos_;
            while (p < size && !hasClass(data[p], endsQuotedRun))
                ++p;
            pos_ = p;
            take(runStart, pos_);
            if (pos_ == text_.size() || text_[pos_] != '\'')
                failOnLine(msg::invalidStringConstant);
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                take(pos_, pos_ + 1);
                ++pos_;
                continue;
            }
            return;
        }
    }

    // The number after a "#"; saturates far beyond any character code.
    std::uint32_t characterCode()
    {
        ++pos_;
        std::uint32_t code = 0;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            code = code * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
            if (code > 0x10FFFF)
                code = 0x110000;
        }
        return code;
    }

    // A string token as bytes into string_ (a check only counts them, in stringSize_); a character code beyond 255
    // sets wide_, and the whole string is then read again as units.
    void stringToken(bool joined = false)
    {
        kind_ = TokenKind::String;
        if (!joined) {
            string_.clear();
            stringSize_ = 0;
            wide_ = false;
        }
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '#') {
                const std::uint32_t code = characterCode();
                wide_ = wide_ || code > 255;
                const char byte = static_cast<char>(code & 0xFFu);
                appendToString({&byte, 1});
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                quotedRun([&](std::size_t b, std::size_t e) { appendToString(text_.substr(b, e - b)); });
            } else {
                break;
            }
        }
        token_ = text_.substr(tokenStart_, pos_ - tokenStart_);
    }

    // The same string token as UTF-16 units into units_.
    void wideStringToken()
    {
        const auto unit = [&](std::uint32_t code) {
            if (code >= 0x10000) {
                units_ += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                units_ += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                units_ += static_cast<char16_t>(code);
            }
        };
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '#') {
                const std::uint32_t code = characterCode();
                if (code > 0x10FFFF)
                    failOnLine(msg::invalidStringConstant);
                unit(code);
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                quotedRun([&](std::size_t b, std::size_t e) {
                    const std::string_view run = text_.substr(b, e - b);
                    const std::size_t before = units_.size();
                    if (utf8_ && utf8ToUnits(run, units_))
                        return;
                    units_.resize(before);  // not UTF-8: a unit for each byte
                    for (const char c : run)
                        units_ += static_cast<char16_t>(static_cast<unsigned char>(c));
                });
            } else {
                break;
            }
        }
    }

    bool isChar(char c) const { return kind_ == TokenKind::Char && token_[0] == c; }
    bool isKeyword(std::string_view keyword) const
    {
        return kind_ == TokenKind::Name && isKeywordText(token_, keyword);
    }

    // "object" opens an object; "inherited" and "inline" do where a name follows them, so that properties of
    // those names still read.
    bool atObject()
    {
        if (isKeyword("object"))
            return true;
        if (!isKeyword("inherited") && !isKeyword("inline"))
            return false;
        const Place here = place();
        next();
        const bool nameFollows = kind_ == TokenKind::Name;
        restore(here);
        return nameFollows;
    }

    void enter()
    {
        if (++depth_ > maxNesting)
            failOnLine(msg::nestedTooDeeply);
    }

    // "[n]" after a header or "item": the integer, written with its smallest code.
    void bracketedInteger()
    {
        next();
        if (kind_ != TokenKind::Integer)
            failOnLine(msg::integerExpected);
        out_.integer(integerValue(token_));
        next();
        if (!isChar(']'))
            failOnLine(msg::charExpected, "]");
        next();
    }

    void object(bool root)
    {
        enter();
        unsigned char flags = 0;
        if (isKeyword("inherited")) {
            flags = flagInherited;
            next();
            // Both kinds at once: "inherited inline", where a further name follows the "inline".
            if (isKeyword("inline")) {
                const Place here = place();
                next();
                const bool keyword = kind_ == TokenKind::Name && !isKeyword("end") && !isKeyword("object")
                                     && !isKeyword("inherited") && !isKeyword("inline");
                bool property = false;
                if (keyword) {
                    next();
                    property = isChar('=') || isChar('.');
                }
                restore(here);
                if (keyword && !property) {
                    flags |= flagInline;
                    next();
                }
            }
        } else if (isKeyword("inline")) {
            flags = flagInline;
            next();
        } else if (isKeyword("object")) {
            next();
        } else {
            failOnLine(msg::objectExpected, "OBJECT");
        }
        if (kind_ != TokenKind::Name)
            failOnLine(msg::identifierExpected);
        std::string_view name;
        std::string_view className = token_;
        int classLine = tokenLine_;
        next();
        if (isChar(':')) {
            next();
            if (kind_ != TokenKind::Name)
                failOnLine(msg::identifierExpected);
            name = className;
            className = token_;
            classLine = tokenLine_;
            next();
        }
        if (className.size() > maxClassName)
            failAt(classLine, msg::nameTooLong);
        std::size_t sizeField = 0;
        std::size_t streamStart = 0;
        if (root) {
            sizeField = out_.resourceHeader(className);
            streamStart = out_.size();
            out_.bytes(signature);
        }
        if (isChar('[')) {
            flags |= flagChildPosition;
            out_.byte(static_cast<char>(objectFlagsMark | flags));
            bracketedInteger();
        } else if (flags) {
            out_.byte(static_cast<char>(objectFlagsMark | flags));
        }
        out_.shortString(className);
        out_.shortString(name);
        while (!isKeyword("end") && !atObject())
            property();
        out_.byte('\0');
        while (!isKeyword("end")) {
            if (!atObject())
                failOnLine(msg::objectExpected, "OBJECT");
            object(false);
        }
        out_.byte('\0');
        --depth_;
        if (root)
            out_.patchHeader(sizeField, out_.size() - streamStart);  // the rest of the text is not read
        else
            next();
    }

    // From the name token at hand: names joined by dots, into path_.
    void dottedName()
    {
        path_.append(token_);
        next();
        dottedNameRest();
    }

    void dottedNameRest()
    {
        while (isChar('.')) {
            next();
            if (kind_ != TokenKind::Name)
                failOnLine(msg::identifierExpected);
            path_ += '.';
            path_ += token_;
            next();
        }
        if (path_.size() > maxShortString)
            failOnLine(msg::nameTooLong);
    }

    void property()
    {
        if (kind_ != TokenKind::Name)
            failOnLine(msg::identifierExpected);
        const std::string_view first = token_;
        // The usual " = " between name and value is passed without making it a token.
        if (text_.size() - pos_ >= 3 && std::memcmp(text_.data() + pos_, " = ", 3) == 0) {
            out_.shortString(first);
            pos_ += 3;
            next();
            value();
            return;
        }
        next();
        if (isChar('.')) {
            path_.assign(first);
            dottedNameRest();
            out_.shortString(path_);
        } else {
            out_.shortString(first);
        }
        if (!isChar('='))
            failOnLine(msg::charExpected, "=");
        next();
        value();
    }

    void value()
    {
        switch (kind_) {
        case TokenKind::Name:
            if (token_ == "False") {
                out_.byte(static_cast<char>(codeFalse));
                next();
            } else if (token_ == "True") {
                out_.byte(static_cast<char>(codeTrue));
                next();
            } else if (token_ == "nil") {
                out_.byte(static_cast<char>(codeNil));
                next();
            } else {
                path_.clear();
                identifier();
            }
            return;
        case TokenKind::String:
            string();
            return;
        case TokenKind::Integer:
            out_.integer(integerValue(token_));
            next();
            return;
        case TokenKind::Float:
            floatValue();
            next();
            return;
        case TokenKind::Char:
            if (isChar('[')) {
                set();
                return;
            }
            if (isChar('(')) {
                list();
                return;
            }
            if (isChar('{')) {
                binary();
                next();
                return;
            }
            if (isChar('<')) {
                collection();
                return;
            }
            // A reference that starts with a dot (".Owner").
            if (isChar('.')) {
                next();
                if (kind_ != TokenKind::Name)
                    failOnLine(msg::identifierExpected);
                path_.clear();
                path_ += '.';
                identifier();
                return;
            }
            break;
        case TokenKind::End:
            break;
        }
        failOnLine(msg::invalidPropertyValue);
    }

    // A reference to a component of another form is stored as one dotted identifier ("Form2.Table1").
    void identifier()
    {
        dottedName();
        out_.byte(static_cast<char>(codeIdentifier));
        out_.shortString(path_);
    }

    // String tokens joined by "+": bytes while every character code fits one, units otherwise. The token at
    // hand is the first part, already in string_.
    void string()
    {
        const Place first = place();
        char marker = marker_;
        for (;;) {
            skipBlanks();
            if (pos_ == text_.size() || text_[pos_] != '+')
                break;
            ++pos_;
            skipBlanks();
            tokenLine_ = line_;
            tokenStart_ = pos_;
            if (pos_ + 1 < text_.size() && isStringStart(text_[pos_ + 1]) && nameStart(text_[pos_])) {
                const char upper = static_cast<char>(text_[pos_] & ~0x20);
                if (upper != 'L' && upper != 'W' && upper != 'U')
                    failOnLine(msg::invalidPropertyValue);
                marker = marker == '\0' ? upper : marker;
                ++pos_;
            } else if (pos_ == text_.size() || !isStringStart(text_[pos_])) {
                failOnLine(msg::invalidPropertyValue);
            }
            stringToken(true);
        }
        if (marker == 'W' || marker == 'U' || wide_) {
            if (marker == 'L')
                failAt(first.tokenLine, msg::invalidStringConstant);
            const Place after = place();
            readAgainAsUnits(first);
            restore(after);
            if (marker == 'U') {
                utf8Bytes_.clear();
                unitsToUtf8(units_, utf8Bytes_);
                out_.byte(static_cast<char>(codeUtf8String));
                appendCounted(utf8Bytes_, utf8Bytes_.size());
            } else {
                out_.byte(static_cast<char>(codeWideString));
                out_.littleEndian(units_.size(), 4);
                char* const bytes = out_.extend(2 * units_.size());
                if constexpr (Out::builds) {
                    for (std::size_t k = 0; k < units_.size(); ++k) {
                        bytes[2 * k] = static_cast<char>(units_[k] & 0xFFu);
                        bytes[2 * k + 1] = static_cast<char>(units_[k] >> 8);
                    }
                }
            }
        } else if (marker == 'L' || stringSize_ > maxShortString) {
            out_.byte(static_cast<char>(codeLongString));
            appendCounted(string_, stringSize_);
        } else {
            out_.byte(static_cast<char>(codeString));
            if constexpr (Out::builds)
                out_.shortString(string_);
            else
                out_.extend(1 + stringSize_);
        }
        next();
    }

    void readAgainAsUnits(const Place& first)
    {
        restore(first);
        pos_ = tokenStart_;
        units_.clear();
        for (;;) {
            if (pos_ < text_.size() && nameStart(text_[pos_]))
                ++pos_;  // the marker
            wideStringToken();
            skipBlanks();
            if (pos_ == text_.size() || text_[pos_] != '+')
                return;
            ++pos_;
            skipBlanks();
        }
    }

    void appendToString(std::string_view bytes)
    {
        if constexpr (Out::builds)
            string_ += bytes;
        stringSize_ += bytes.size();
    }

    // A count of four bytes and the bytes, of which a check has only the number.
    void appendCounted(std::string_view bytes, std::size_t size)
    {
        if (size > 0xFFFFFFFFu)
            failOnLine(msg::stringTooLong);
        out_.littleEndian(size, 4);
        if constexpr (Out::builds)
            out_.bytes(bytes);
        else
            out_.extend(size);
    }

    void floatValue()
    {
        const std::string_view number = marker_ ? token_.substr(0, token_.size() - 1) : token_;
        const auto invalid = [&] { fail(msg::invalidFloat, quoted(token_)); };
        if (token_.size() > maxShortString)
            invalid();
        Out& writer = out_;
        switch (marker_) {
        case 's': {
            const auto value = ieeeValue<float>(number);
            if (!value)
                invalid();
            writer.byte(static_cast<char>(codeSingle));
            writeBytesOf(*value);
            return;
        }
        case 'd':
        case 'r': {
            const auto value = ieeeValue<double>(number);
            if (!value)
                invalid();
            writer.byte(static_cast<char>(marker_ == 'd' ? codeDate : codeDouble));
            writeBytesOf(*value);
            return;
        }
        case 'c': {
            const auto value = currencyValue(number);
            if (!value)
                invalid();
            writer.byte(static_cast<char>(codeCurrency));
            writer.littleEndian(static_cast<std::uint64_t>(*value), 8);
            return;
        }
        default:
            break;
        }
        if constexpr (!Out::builds) {
            if (!readsAsExtended(token_))
                invalid();
            out_.extend(1 + sizeof(ExtendedBytes));
            return;
        }
        const auto bytes = parseExtended(token_);
        if (!bytes)
            invalid();
        out_.byte(static_cast<char>(codeExtended));
        out_.bytes({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    }

    template <typename Float>
    void writeBytesOf(Float value)
    {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);  // the platforms we build for are little-endian
        out_.bytes({bytes, sizeof value});
    }

    void set()
    {
        out_.byte(static_cast<char>(codeSet));
        next();
        if (isChar(']')) {
            next();
        } else {
            for (;;) {
                if (kind_ != TokenKind::Name)
                    failOnLine(msg::identifierExpected);
                out_.shortString(token_);
                next();
                if (isChar(']')) {
                    next();
                    break;
                }
                if (!isChar(','))
                    failOnLine(msg::charExpected, ",");
                next();
            }
        }
        out_.byte('\0');
    }

    void list()
    {
        enter();
        out_.byte(static_cast<char>(codeList));
        next();
        while (!isChar(')'))
            value();
        out_.byte('\0');
        --depth_;
        next();
    }

    // "<", items "item" [n] with their properties up to "end", ">".
    void collection()
    {
        enter();
        out_.byte(static_cast<char>(codeCollection));
        next();
        while (!isChar('>')) {
            if (!isKeyword("item"))
                failOnLine(msg::itemExpected, "ITEM");
            enter();
            next();
            if (isChar('['))
                bracketedInteger();
            out_.byte(static_cast<char>(collectionItemMark));
            while (!isKeyword("end"))
                property();
            out_.byte('\0');
            --depth_;
            next();
        }
        out_.byte('\0');
        --depth_;
        next();
    }

    // Read character by character from just after the "{": the digits are not tokens.
    void binary()
    {
        out_.byte(static_cast<char>(codeBinary));
        const std::size_t lengthField = out_.size();
        out_.littleEndian(0, 4);
        for (;;) {
            skipBlanks();
            tokenLine_ = line_;
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                break;
            }
            // The run of digit pairs is measured first and then decoded in place, so that the loops work on
            // locals rather than on members that every byte written to out_ might have changed.
            const char* const run = text_.data() + pos_;
            std::size_t digits = 0;
            if constexpr (Out::builds) {
                // Decoded as it is measured, a line's worth at most (a longer run goes on in the next turn).
                constexpr std::size_t most = 2 * (maxTextLine / 2 + 1);
                const std::size_t at = out_.size();
                char* const bytes = out_.extend(most / 2);
                digits = decodeHexPairs(run, std::min(text_.size() - pos_, most), bytes);
                out_.truncate(at + digits / 2);
            } else {
                digits = hexPairsLength(run, text_.size() - pos_);
                out_.extend(digits / 2);
            }
            if (digits == 0)
                failOnLine(msg::invalidBinaryValue);
            pos_ += digits;
        }
        const std::size_t length = out_.size() - lengthField - 4;
        if (length > 0xFFFFFFFFu)
            failOnLine(msg::invalidBinaryValue);
        out_.patch32(lengthField, static_cast<std::uint32_t>(length));
    }

    std::string_view text_;
    Out& out_;
    std::size_t pos_ = 0;
    std::size_t nextLf_ = 0;
    bool nextLfKnown_ = false;
    std::size_t clearedUpTo_ = 0;  // every line that starts before it is short enough
    int line_ = 1;
    int tokenLine_ = 1;
    std::size_t tokenStart_ = 0;
    TokenKind kind_ = TokenKind::End;
    std::string_view token_;
    char marker_ = '\0';  // of a string token (L, W, U) or a number token (s, c, d, r)
    bool utf8_ = false;
    const unsigned char* nameClasses_ = plainNameClasses.data();
    bool wide_ = false;     // a string token held a character code beyond 255
    std::string string_;    // the bytes of the string tokens being joined
    std::size_t stringSize_ = 0;  // and their number
    std::u16string units_;  // the same as units, where they are wide
    std::string utf8Bytes_;
    std::string path_;      // a dotted property name or identifier being joined
    int depth_ = 0;
};

} // namespace

void ConvertTextToForm(std::string_view input, std::string& output, RestOfText rest)
{
    form::convertInto(output, input.size() / 2, [&] {
        OutputBuffer buffer(output);
        FormOut out(buffer);
        TextReader<FormOut>(input, out).run(rest);
        buffer.finish();
    });
}

void checkTextForm(std::string_view input)
{
    withOutOfMemoryReported([&] {
        CountOut out;
        TextReader<CountOut>(input, out).run(RestOfText::Ignored);
    });
}

} // namespace quillbox
