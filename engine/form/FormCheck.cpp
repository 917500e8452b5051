// Whether a binary form converts to text, found by the one walk of its stream without making the text: a run's
// check asks it of every form it does not keep, and the text is made when the form is swapped.

#include "form/Conversions.h"
#include "form/FormStream.h"
#include "form/FormWalker.h"

#include <vector>

namespace quillbox {

namespace {

using namespace form;

// What the walk accepts the text writer writes, except a set longer than the text reader takes on one line: the
// one refusal of the writer's own. The set's line is measured as the writer lays it out, from the writer's
// levels of indentation, kept here by the same events.
class TextLineCheck {
public:
    void beginObject(const ObjectHeader&) { ++level_; }
    void endObject() { --level_; }
    void property(std::string_view name)
    {
        property_ = name;
        valueLevel_ = level_;
    }
    void endProperty() {}
    void integer(std::int64_t) {}
    void extended(const ExtendedBytes&) {}
    void single(float) {}
    void ieeeDouble(unsigned char, double) {}
    void currency(std::int64_t) {}
    void string(unsigned char, std::string_view) {}
    void wideString(std::string_view) {}
    void identifier(std::string_view) {}
    void boolean(bool) {}
    void nil() {}
    void binary(std::string_view) {}
    void highByteName() {}

    void beginSet()
    {
        // A list element stands on a line of its own at the list's indentation; any other value follows its
        // property's name and " = " on the property's line.
        const bool inList = !nest_.empty() && nest_.back().list;
        setLine_ = inList ? width(valueLevel_) : width(level_) + property_.size() + 3;
        setLine_ += 1;  // [
        setProperty_ = property_;
        firstMember_ = true;
    }
    void setMember(std::string_view name)
    {
        setLine_ += name.size() + (firstMember_ ? 0 : 2);  // ", " between members
        firstMember_ = false;
    }
    void endSet()
    {
        if (setLine_ + 1 > maxTextLine)  // ]
            fail(msg::valueLineTooLong, setProperty_);
    }

    void beginList()
    {
        nest_.push_back({true, level_, valueLevel_});
        ++valueLevel_;
    }
    void endList()
    {
        valueLevel_ = nest_.back().valueLevel;
        nest_.pop_back();
    }
    void beginCollection() { nest_.push_back({false, level_, valueLevel_}); }
    void beginItem(bool, std::int64_t) { level_ = nest_.back().valueLevel + 2; }
    void endItem() {}
    void endCollection()
    {
        level_ = nest_.back().level;
        valueLevel_ = nest_.back().valueLevel;
        nest_.pop_back();
    }

private:
    struct Nest {
        bool list;
        int level;
        int valueLevel;
    };

    static std::size_t width(int level) { return static_cast<std::size_t>(2 * level); }

    int level_ = 0;
    int valueLevel_ = 0;
    std::string_view property_;     // a view into the form held whole
    std::string_view setProperty_;
    std::size_t setLine_ = 0;
    bool firstMember_ = true;
    std::vector<Nest> nest_;
};

} // namespace

void checkFormConverts(std::string_view input)
{
    withOutOfMemoryReported([&] {
        TextLineCheck check;
        walkForm(input, check);
    });
}

} // namespace quillbox
