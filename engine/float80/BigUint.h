/*
 * Keeps a number as a vector of 32-bit words and works on it in place, with 64-bit intermediates
 * that carry from one word to the next. Zero is the empty vector. isZero, bitLength and compare
 * trust the vector's size, so an operation that can leave zero words at the top must end with
 * trim. Scaling by a power of ten splits into mulPow5 or divPow5 and a shift by as many bits.
 * toDecimal peels off decimal digits through the same divide that divPow5 uses.
 */
#pragma once

// Unsigned big integers, as the exact decimal conversions of the 80-bit float need them.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillbox::float80 {

// Just enough unsigned big-integer arithmetic for exact decimal conversion in both directions. Words are
// little-endian; the value is kept without leading zero words.
class BigUint {
public:
    BigUint() = default;
    explicit BigUint(std::uint64_t v)
    {
        // Stops once the rest is zero, so no leading zero word is stored: 2^32 gives the words 0
        // and 1.
        while (v != 0) {
            words_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }

    // (high, middle, low) as one 192-bit number.
    static BigUint fromWords(std::uint64_t high, std::uint64_t middle, std::uint64_t low)
    {
        BigUint n;
        for (const std::uint64_t w : {low, middle, high}) {
            n.words_.push_back(static_cast<std::uint32_t>(w));
            n.words_.push_back(static_cast<std::uint32_t>(w >> 32));
        }
        n.trim();
        return n;
    }

    bool isZero() const { return words_.empty(); }

    std::size_t bitLength() const
    {
        if (words_.empty())
            return 0;
        // Every word below the top one counts in full: 2^32 has the words 0 and 1, so 32 + 1 = 33
        // bits.
        return (words_.size() - 1) * 32 + static_cast<std::size_t>(std::bit_width(words_.back()));
    }

    bool bit(std::size_t i) const
    {
        const std::size_t w = i / 32;
        // Positions past the top word read as zero bits.
        return w < words_.size() && ((words_[w] >> (i % 32)) & 1u) != 0;
    }

    // Whether any of the bits below position i is set.
    bool anyBitBelow(std::size_t i) const
    {
        const std::size_t w = std::min(i / 32, words_.size());
        for (std::size_t k = 0; k < w; ++k)
            if (words_[k] != 0)
                return true;
        // Part of a word remains to be checked: for i = 40, word 0 was tested whole and the low 8
        // bits of word 1 are tested here.
        if (w < words_.size() && i % 32 != 0)
            return (words_[w] & ((1u << (i % 32)) - 1u)) != 0;
        return false;
    }

    void setBit(std::size_t i)
    {
        const std::size_t w = i / 32;
        // When the vector grows, the bit lands in the new top word, so that word is not zero and
        // no trim is needed.
        if (words_.size() <= w)
            words_.resize(w + 1, 0);
        words_[w] |= 1u << (i % 32);
    }

    void mulAdd(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (auto& w : words_) {
            // Cannot overflow: the largest product plus the largest 32-bit carry is still below
            // 2^64.
            const std::uint64_t t = std::uint64_t{w} * factor + carry;
            w = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0)
            words_.push_back(static_cast<std::uint32_t>(carry));
        trim();
    }

    void mulPow5(std::size_t n)
    {
        // Takes the largest steps that fit a word: n = 30 multiplies by 5^13 twice and then by
        // 5^4.
        for (; n >= 13; n -= 13)
            mulAdd(pow5(13), 0);
        mulAdd(pow5(n), 0);
    }

    void shiftLeft(std::size_t bits)
    {
        if (words_.empty() || bits == 0)
            return;
        const std::size_t whole = bits / 32;
        const unsigned part = static_cast<unsigned>(bits % 32);
        // Skipped for whole words, because shifting a 32-bit word by 32 - 0 would be undefined.
        if (part != 0) {
            std::uint32_t carry = 0;
            for (auto& w : words_) {
                const std::uint32_t next = w >> (32 - part);
                w = (w << part) | carry;
                carry = next;
            }
            if (carry != 0)
                words_.push_back(carry);
        }
        words_.insert(words_.begin(), whole, 0u);
    }

    // this = floor(this / 5^n).
    void divPow5(std::size_t n)
    {
        // Flooring after each step gives the same result as one division by the full power, so the
        // split loses nothing.
        for (; n >= 13; n -= 13)
            divide(pow5(13));
        divide(pow5(n));
    }

    // this = floor(this / 2^bits).
    void shiftRight(std::size_t bits)
    {
        const std::size_t whole = std::min(bits / 32, words_.size());
        words_.erase(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(whole));
        const unsigned part = static_cast<unsigned>(bits % 32);
        if (part != 0) {
            std::uint32_t carry = 0;
            // Runs from the top word down, as the bits shifted out of a word enter the top of the
            // word below it.
            for (std::size_t k = words_.size(); k-- > 0;) {
                const std::uint32_t w = words_[k];
                words_[k] = (w >> part) | carry;
                carry = w << (32 - part);
            }
        }
        trim();
    }

    friend BigUint operator*(const BigUint& a, const BigUint& b)
    {
        BigUint product;
        if (a.isZero() || b.isZero())
            return product;
        product.words_.assign(a.words_.size() + b.words_.size(), 0);
        for (std::size_t i = 0; i < a.words_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t k = 0; k < b.words_.size(); ++k) {
                // The product, the word already there and the carry add up to at most 2^64 - 1, so
                // t just fits.
                const std::uint64_t t = std::uint64_t{a.words_[i]} * b.words_[k] + product.words_[i + k] + carry;
                product.words_[i + k] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            product.words_[i + b.words_.size()] = static_cast<std::uint32_t>(carry);
        }
        product.trim();
        return product;
    }

    void add(const BigUint& other)
    {
        if (words_.size() < other.words_.size())
            words_.resize(other.words_.size(), 0);
        std::uint64_t carry = 0;
        for (std::size_t k = 0; k < words_.size(); ++k) {
            const std::uint64_t t = std::uint64_t{words_[k]} + (k < other.words_.size() ? other.words_[k] : 0) + carry;
            words_[k] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0)
            words_.push_back(static_cast<std::uint32_t>(carry));
    }

    friend int compare(const BigUint& a, const BigUint& b)
    {
        // Without leading zero words, the longer number is the larger one.
        if (a.words_.size() != b.words_.size())
            return a.words_.size() < b.words_.size() ? -1 : 1;
        for (std::size_t k = a.words_.size(); k-- > 0;)
            if (a.words_[k] != b.words_[k])
                return a.words_[k] < b.words_[k] ? -1 : 1;
        return 0;
    }

    // this -= other, where other <= this.
    void subtract(const BigUint& other)
    {
        std::int64_t borrow = 0;
        for (std::size_t k = 0; k < words_.size(); ++k) {
            std::int64_t t = std::int64_t{words_[k]} - borrow - (k < other.words_.size() ? std::int64_t{other.words_[k]} : 0);
            borrow = t < 0 ? 1 : 0;
            // A negative difference borrows 2^32 from the next word. The last borrow is dropped,
            // which is why other must not exceed this.
            if (t < 0)
                t += std::int64_t{1} << 32;
            words_[k] = static_cast<std::uint32_t>(t);
        }
        trim();
    }

    // The 64 bits from the top bit down, the bit below them and whether anything lower is set.
    void topBits(std::uint64_t& top, bool& roundBit, bool& sticky) const
    {
        const std::size_t length = bitLength();
        top = 0;
        roundBit = false;
        sticky = false;
        if (length <= 64) {
            for (std::size_t k = words_.size(); k-- > 0;)
                top = (top << 32) | words_[k];
            // Moves the top bit to bit 63. Nothing is cut off, so roundBit and sticky stay false.
            top <<= 64 - length;
            return;
        }
        const std::size_t low = length - 64;
        const auto word = [this](std::size_t k) { return k < words_.size() ? std::uint64_t{words_[k]} : 0; };
        const std::size_t w = low / 32;
        const auto shift = static_cast<unsigned>(low % 32);
        const std::uint64_t lower = word(w) | (word(w + 1) << 32);
        // For 100 bits, low is 36, so w is 1 and shift is 4: words 1 and 2 give 60 bits and word 3
        // the upper 4. A shift of 0 is kept apart because shifting by 64 is undefined.
        top = shift == 0 ? lower : (lower >> shift) | (word(w + 2) << (64 - shift));
        roundBit = bit(low - 1);
        sticky = anyBitBelow(low - 1);
    }

    // Splits a copy into chunks of nine digits, lowest first, and writes them from the highest
    // down. 1234567890123 gives the chunks 567890123 and 1234. Zero gives no chunks and so an
    // empty string.
    std::string toDecimal() const
    {
        std::vector<std::uint32_t> chunks;
        BigUint n = *this;
        while (!n.isZero())
            chunks.push_back(n.divide(1000000000u));
        std::string text;
        for (std::size_t k = chunks.size(); k-- > 0;) {
            char digits[9];
            std::uint32_t c = chunks[k];
            for (int d = 8; d >= 0; --d) {
                digits[d] = static_cast<char>('0' + c % 10);
                c /= 10;
            }
            int first = 0;
            // Only the highest chunk loses its leading zeros; in the others they are digits of the
            // number.
            if (k == chunks.size() - 1)
                while (first < 8 && digits[first] == '0')
                    ++first;
            text.append(digits + first, digits + 9);
        }
        return text;
    }

private:
    // 5^n for n up to 13, the largest power of five in a word.
    static constexpr std::uint32_t pow5(std::size_t n)
    {
        std::uint32_t power = 1;
        for (; n > 0; --n)
            power *= 5;
        return power;
    }

    // this = floor(this / divisor); returns the remainder.
    std::uint32_t divide(std::uint32_t divisor)
    {
        std::uint64_t remainder = 0;
        for (std::size_t k = words_.size(); k-- > 0;) {
            // The remainder is below divisor, so the quotient of t fits in 32 bits.
            const std::uint64_t t = (remainder << 32) | words_[k];
            words_[k] = static_cast<std::uint32_t>(t / divisor);
            remainder = t % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    // Restores the rule that the top word is not zero; a value of zero ends up with no words.
    void trim()
    {
        while (!words_.empty() && words_.back() == 0)
            words_.pop_back();
    }

    std::vector<std::uint32_t> words_;
};

} // namespace quillbox::float80
