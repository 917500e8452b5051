#pragma once

// The kinds of control a form may hold: per class, how its widget is made, which of the common property rows
// it takes (place, tab order, font) and the rows of its own properties. A new control class is one more kind
// in ControlKinds.cpp; the builder (FormBuilder.cpp) walks the tree and asks this table for each property.

#include "Colors.h"
#include "FormBuilder.h"
#include "base/Error.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

inline constexpr std::string_view unknownClass = "Unknown component class %s";
inline constexpr std::string_view unknownProperty = "Unknown property %s";
inline constexpr std::string_view unknownHandler = "Unknown event handler %s";
inline constexpr std::string_view unknownComponent = "Unknown component %s";
inline constexpr std::string_view invalidValue = "Invalid value of property %s";

// Where a control sits in the tab order of its container; controls without one follow in creation order.
struct TabEntry {
    QWidget* widget;
    std::optional<int> tabOrder;
    std::vector<TabEntry> children;
};

struct Geometry {
    std::optional<int> left, top, width, height;
};

// The builder as the rows of the control kinds see it: the readers of a property's value (each fails with
// "Invalid value of property X" when the value is not of its kind), the window's handlers, the form built so
// far, and links to controls that may be built later.
class Builder {
public:
    Builder(const FormHandlers& handlers, BuiltForm& built) : handlers_(handlers), built_(built) {}

    [[noreturn]] static void unknown(const std::string& where) { fail(unknownProperty, where); }
    [[noreturn]] static void invalid(const std::string& where) { fail(invalidValue, where); }
    static int integer(const FormProperty& p, const std::string& where);
    static bool boolean(const FormProperty& p, const std::string& where);
    static const std::string& identifier(const FormProperty& p, const std::string& where);
    static const std::string& string(const FormProperty& p, const std::string& where);
    static TColor color(const FormProperty& p, const std::string& where);
    FormHandler handler(const FormProperty& p, const std::string& where) const;
    const BuiltForm& built() const { return built_; }

    // Connects a control to the one named target once every control exists.
    template <typename Target, typename Connect>
    void link(const std::string& target, Connect connect)
    {
        links_.push_back([this, target, connect] {
            const auto it = built_.controls.find(target);
            auto* found = it == built_.controls.end() ? nullptr : qobject_cast<Target*>(it->second);
            if (!found)
                fail(unknownComponent, target);
            connect(found);
        });
    }

protected:
    const FormHandlers& handlers_;
    BuiltForm& built_;
    std::vector<std::function<void()>> links_;  // run when every control exists: links may point forward
};

// One property being applied: its value, the control, where it stands (for messages), and the control's
// geometry and tab entry, which the common rows fill in.
struct Applying {
    const FormProperty& p;
    QWidget& w;
    const std::string& where;
    Geometry& geometry;
    TabEntry& entry;
};

struct PropertyRow {
    std::string_view name;
    void (*apply)(Builder& builder, const Applying& a);
};

struct ControlKind {
    std::string_view className;
    QWidget* (*create)(QWidget& parent);
    // Takes the rows of a control's place and state (size, visibility, help); a page fills its notebook and has
    // none of them.
    bool placed;
    // Takes the focus, so has a place in the tab order.
    bool tabbable;
    bool takesFont;
    std::vector<PropertyRow> properties;
};

// The kind of a class; "Unknown component class X" for a class no kind is made for.
const ControlKind& kindOf(const std::string& className);

// The row of name among those every control of the kind takes (place, state, tab order), before the font and
// the kind's own; null when none.
const PropertyRow* commonRow(const ControlKind& kind, const std::string& name);
// The row of name in rows; null when none.
const PropertyRow* findRow(const std::vector<PropertyRow>& rows, const std::string& name);

} // namespace quillbox
