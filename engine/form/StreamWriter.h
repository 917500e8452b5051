#pragma once

// Handlers of the form events that make a binary form file: StreamWriter writes it (resource header, signature,
// the root object record) through a ByteWriter; StreamSize only counts its bytes, for a check that builds
// nothing but must fail where writing would.

#include "form/FormHandler.h"
#include "form/FormStream.h"

#include <array>
#include <cstring>

namespace quillbox::form {

template <typename Out>
class StreamWriter {
public:
    explicit StreamWriter(Out& out) : out_(out) {}

    void beginObject(const ObjectHeader& header)
    {
        if (depth_ == 0) {
            sizeField_ = out_.resourceHeader(header.className);
            streamStart_ = out_.size();
            out_.bytes(signature);
        } else {
            endPropertiesOf(depth_ - 1);
        }
        if (header.hasFlagsByte)
            out_.byte(static_cast<unsigned char>(objectFlagsMark | header.flags));
        if (header.flags & flagChildPosition)
            out_.integer(header.position);
        out_.shortString(header.className);
        out_.shortString(header.name);
        propertiesOpen_[static_cast<std::size_t>(depth_++)] = true;
    }

    void endObject()
    {
        endPropertiesOf(--depth_);
        out_.byte(0);
        if (depth_ == 0)
            out_.patchHeader(sizeField_, out_.size() - streamStart_);
    }

    void property(std::string_view name) { out_.shortString(name); }
    void endProperty() {}

    void integer(std::int64_t value) { out_.integer(value); }
    void extended(const ExtendedBytes& bytes)
    {
        out_.byte(codeExtended);
        out_.bytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    void single(float value) { bitsOf(codeSingle, value); }
    void ieeeDouble(unsigned char code, double value) { bitsOf(code, value); }
    void currency(std::int64_t value)
    {
        out_.byte(codeCurrency);
        out_.littleEndian(static_cast<std::uint64_t>(value), 8);
    }

    // Code 6 holds at most 255 bytes; the reader gives longer ones code 12.
    void string(unsigned char code, std::string_view bytes)
    {
        out_.byte(code);
        if (code == codeString)
            out_.shortString(bytes);
        else
            out_.countedBytes(bytes);
    }
    void wideString(std::string_view unitBytes)
    {
        out_.byte(codeWideString);
        out_.littleEndian(unitBytes.size() / 2, 4);
        out_.bytes(unitBytes);
    }
    void identifier(std::string_view name)
    {
        out_.byte(codeIdentifier);
        out_.shortString(name);
    }
    void boolean(bool value) { out_.byte(value ? codeTrue : codeFalse); }
    void nil() { out_.byte(codeNil); }
    void binary(std::string_view bytes)
    {
        out_.byte(codeBinary);
        out_.countedBytes(bytes);
    }

    // A binary block decoded in place by the text reader: its count is patched once the bytes are in.
    void beginBinary()
    {
        out_.byte(codeBinary);
        lengthField_ = out_.size();
        out_.littleEndian(0, 4);
    }
    char* binaryRoom(std::size_t n)
    {
        roomStart_ = out_.size();
        return out_.extend(n);
    }
    void keepBinary(std::size_t kept) { out_.truncate(roomStart_ + kept); }
    void endBinary()
    {
        const std::size_t length = out_.size() - lengthField_ - 4;
        if (length > 0xFFFFFFFFu)
            fail(msg::streamWriteError);
        out_.patch32(lengthField_, static_cast<std::uint32_t>(length));
    }

    void beginSet() { out_.byte(codeSet); }
    void setMember(std::string_view name) { out_.shortString(name); }
    void endSet() { out_.byte(0); }
    void beginList() { out_.byte(codeList); }
    void endList() { out_.byte(0); }
    void beginCollection() { out_.byte(codeCollection); }
    void beginItem(bool hasOrder, std::int64_t order)
    {
        if (hasOrder)
            out_.integer(order);
        out_.byte(collectionItemMark);
    }
    void endItem() { out_.byte(0); }
    void endCollection() { out_.byte(0); }

    void highByteName() {}

private:
    // An object's property list ends at its first child or at its own end.
    void endPropertiesOf(int level)
    {
        if (propertiesOpen_[static_cast<std::size_t>(level)]) {
            out_.byte(0);
            propertiesOpen_[static_cast<std::size_t>(level)] = false;
        }
    }

    template <typename Float>
    void bitsOf(unsigned char code, Float value)
    {
        out_.byte(code);
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);  // the platforms we build for are little-endian
        out_.bytes({bytes, sizeof value});
    }

    Out& out_;
    std::size_t sizeField_ = 0;
    std::size_t streamStart_ = 0;
    std::size_t lengthField_ = 0;  // of the binary block being decoded in place
    std::size_t roomStart_ = 0;
    int depth_ = 0;
    std::array<bool, maxNesting + 1> propertiesOpen_{};
};

// The bytes of the form stream StreamWriter would write, counted: it fails where the header could not be written
// or the stream would not fit it.
class StreamSize {
public:
    static constexpr bool checksOnly = true;
    void binarySize(std::size_t size) { size_ += 5 + size; }

    void beginObject(const ObjectHeader& header)
    {
        if (depth_++ == 0) {
            resourceHeaderSize(header.className);  // fails where the header cannot be written
            size_ = signature.size();
        }
        size_ += (header.hasFlagsByte ? 1 : 0) + 2 + header.className.size() + header.name.size() + 1;
        if (header.flags & flagChildPosition)
            size_ += 1 + integerPayloadSize(header.position);
    }
    void endObject()
    {
        ++size_;
        if (--depth_ == 0)
            checkStreamSize(size_);
    }
    void property(std::string_view name) { size_ += 1 + name.size(); }
    void endProperty() {}
    void integer(std::int64_t value) { size_ += 1 + integerPayloadSize(value); }
    void extended(const ExtendedBytes& bytes) { size_ += 1 + bytes.size(); }
    void single(float) { size_ += 5; }
    void ieeeDouble(unsigned char, double) { size_ += 9; }
    void currency(std::int64_t) { size_ += 9; }
    void string(unsigned char code, std::string_view bytes) { size_ += (code == codeString ? 2 : 5) + bytes.size(); }
    void wideString(std::string_view unitBytes) { size_ += 5 + unitBytes.size(); }
    void identifier(std::string_view name) { size_ += 2 + name.size(); }
    void boolean(bool) { ++size_; }
    void nil() { ++size_; }
    void binary(std::string_view bytes) { size_ += 5 + bytes.size(); }
    void beginSet() { ++size_; }
    void setMember(std::string_view name) { size_ += 1 + name.size(); }
    void endSet() { ++size_; }
    void beginList() { ++size_; }
    void endList() { ++size_; }
    void beginCollection() { ++size_; }
    void beginItem(bool hasOrder, std::int64_t order) { size_ += 1 + (hasOrder ? 1 + integerPayloadSize(order) : 0); }
    void endItem() { ++size_; }
    void endCollection() { ++size_; }
    void highByteName() {}

private:
    std::size_t size_ = 0;
    int depth_ = 0;
};

static_assert(FormHandler<StreamWriter<BasicByteWriter<std::string>>>);
static_assert(FormHandler<StreamSize>);

} // namespace quillbox::form
