/*
 * Turns a binary form stream into a tree of FormObject values that owns copies of all its text.
 * The walk calls the builder's events in stream order, and stacks of pointers record which object,
 * property list and container are open. Each value event asks slot() where to write, so begin and
 * end events have to pair up exactly. The remaining functions read a finished tree.
 */
#include "form/FormTree.h"

#include "float80/ExtendedFloat.h"
#include "form/FormStream.h"
#include "form/Conversions.h"
#include "form/FormWalker.h"

namespace quillbox {

namespace {

using namespace form;

// Builds the objects from the one walk of the stream, so the tree refuses what the text conversion refuses.
class TreeBuilder {
public:
    FormObject root;

    void beginObject(const ObjectHeader& header)
    {
        // The first object fills root; a later one becomes a child of the innermost open object. A
        // sibling is appended only after endObject has popped the previous child, so growth of
        // children leaves no stale pointer on the stack.
        FormObject& object = objects_.empty() ? root : objects_.back()->children.emplace_back();
        object.className = header.className;
        object.name = header.name;
        object.inherited = (header.flags & flagInherited) != 0;
        object.isInline = (header.flags & flagInline) != 0;
        object.hasPosition = (header.flags & flagChildPosition) != 0;
        object.position = header.position;
        objects_.push_back(&object);
        propertyLists_.push_back(&object.properties);
    }

    void endObject()
    {
        objects_.pop_back();
        propertyLists_.pop_back();
    }

    void property(std::string_view name)
    {
        FormProperty& property = propertyLists_.back()->emplace_back();
        property.name = name;
        // The value's kind is unknown until the next event, so only its place is kept here for
        // slot() to hand out.
        pending_ = &property.value;
    }

    // Nothing to close: the value's first event has already used up pending_.
    void endProperty() {}
    void highByteName() {}

    void integer(std::int64_t value)
    {
        FormValue& v = slot();
        // The kind follows the size of the number, not its width in the stream: 2147483647 stays
        // Integer, the default kind, while 2147483648 becomes Int64.
        if (value >= INT32_MIN && value <= INT32_MAX) {
            v.integer = static_cast<std::int32_t>(value);
        } else {
            v.kind = FormValueKind::Int64;
            v.integer64 = value;
        }
    }

    void extended(const ExtendedBytes& bytes)
    {
        FormValue& v = slot();
        v.kind = FormValueKind::Extended;
        v.extended = bytes;
    }

    void single(float value)
    {
        FormValue& v = slot();
        v.kind = FormValueKind::Single;
        v.real = value;
    }

    void ieeeDouble(unsigned char code, double value)
    {
        FormValue& v = slot();
        v.kind = code == codeDate ? FormValueKind::Date : FormValueKind::Double;
        v.real = value;
    }

    void currency(std::int64_t value)
    {
        FormValue& v = slot();
        v.kind = FormValueKind::Currency;
        v.integer64 = value;
    }

    void string(unsigned char code, std::string_view bytes)
    {
        FormValue& v = slot();
        // UTF-8 strings share a kind with wide ones, which are converted to UTF-8, so readers of
        // WideString meet one encoding. A plain String keeps its bytes as stored.
        v.kind = code == codeUtf8String ? FormValueKind::WideString : FormValueKind::String;
        v.text = bytes;
    }

    void wideString(std::string_view unitBytes)
    {
        FormValue& v = slot();
        v.kind = FormValueKind::WideString;
        std::u16string units(unitBytes.size() / 2, u'\0');
        for (std::size_t k = 0; k < units.size(); ++k)
            units[k] = unitAt(unitBytes, k);
        unitsToUtf8(units, v.text);
    }

    void identifier(std::string_view name)
    {
        FormValue& v = slot();
        v.kind = FormValueKind::Identifier;
        v.text = name;
    }

    void boolean(bool value) { slot().kind = value ? FormValueKind::True : FormValueKind::False; }
    void nil() { slot().kind = FormValueKind::Nil; }

    void binary(std::string_view bytes)
    {
        FormValue& v = slot();
        v.kind = FormValueKind::Binary;
        v.text = bytes;
    }

    void beginSet()
    {
        FormValue& v = slot();
        v.kind = FormValueKind::Set;
        containers_.push_back(&v);
    }

    void setMember(std::string_view name) { containers_.back()->members.emplace_back(name); }
    void endSet() { containers_.pop_back(); }

    void beginList()
    {
        FormValue& v = slot();
        v.kind = FormValueKind::List;
        // slot() has cleared pending_, so the values that follow become elements of this list
        // until endList. For a list holding 1 and an inner list of 2 and 3, the outer gets two
        // elements and the second holds 2 and 3.
        containers_.push_back(&v);
    }

    void endList() { containers_.pop_back(); }

    void beginCollection()
    {
        FormValue& v = slot();
        v.kind = FormValueKind::Collection;
        containers_.push_back(&v);
    }

    void beginItem(bool hasOrder, std::int64_t order)
    {
        FormCollectionItem& item = containers_.back()->items.emplace_back();
        item.hasOrder = hasOrder;
        item.order = order;
        // While the item is open, property() adds to the item instead of the enclosing object;
        // endItem brings the object's list back.
        propertyLists_.push_back(&item.properties);
    }

    void endItem() { propertyLists_.pop_back(); }
    void endCollection() { containers_.pop_back(); }

private:
    // A property's value, or the next element of the list at hand.
    FormValue& slot()
    {
        // Only the first value after property() goes to the property itself. With pending_ null a
        // list must be open, or containers_.back() has nothing to refer to.
        if (FormValue* v = pending_) {
            pending_ = nullptr;
            return *v;
        }
        return containers_.back()->elements.emplace_back();
    }

    // Each pointer stays valid: the vector holding it does not grow while the walk is inside it.
    std::vector<FormObject*> objects_;
    std::vector<std::vector<FormProperty>*> propertyLists_;
    std::vector<FormValue*> containers_;
    FormValue* pending_ = nullptr;
};

} // namespace

// Check kind first: the default branch serves Extended, but kinds that are not numbers land there
// too. A Currency holding 125000 gives 12.5.
double FormValue::toDouble() const
{
    switch (kind) {
    case FormValueKind::Integer:
        return integer;
    case FormValueKind::Int64:
        return static_cast<double>(integer64);
    case FormValueKind::Currency:
        return static_cast<double>(integer64) / 10000;
    case FormValueKind::Single:
    case FormValueKind::Date:
    case FormValueKind::Double:
        return real;
    default:
        return extendedToDouble(extended);
    }
}

const FormProperty* FormObject::property(std::string_view propertyName) const
{
    // Names are compared byte for byte, so case counts, and "Font" does not find "Font.Color".
    for (const auto& p : properties)
        if (p.name == propertyName)
            return &p;
    return nullptr;
}

FormObject readFormTree(std::string_view formFile)
{
    TreeBuilder builder;
    walkForm(formFile, builder);
    // A member is not moved implicitly on return; without std::move the whole tree would be
    // copied.
    return std::move(builder.root);
}

} // namespace quillbox
