#pragma once

// Builds Qt widgets from a form's component tree: every object becomes one of our control widgets, every
// property is applied, and every event names a handler of the window. Anything the builder does not know (a
// class, a property, a value, a handler, a linked component) fails at once with a clear message.

#include "form/FormTree.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

namespace quillbox {

using FormHandler = std::function<void()>;
using FormHandlers = std::map<std::string, FormHandler, std::less<>>;

struct BuiltForm {
    std::map<std::string, QWidget*, std::less<>> controls;  // every named object but the form itself
    FormHandler onCreate;                                   // empty when the form names none
    FormHandler onDestroy;
    QImage icon;                                            // null when the form has none
    bool centred = false;                                   // shown centred on the screen
    int designTextHeight = 13;                              // the text height the positions were laid out for
    int textHeight = 13;                                    // the text height of the window font here
    // The caption that needs the most room for its designed width: the width it needs here (text and the
    // style's margins) and the width the design gave its control. 0 when no caption was measured.
    int neededWidth = 0;
    int designWidth = 0;
    // A designed position or size as it is here: scaled by textHeight / designTextHeight, or by
    // neededWidth / designWidth where the fonts here are wider than the design's and that ratio is larger.
    int scaled(int value) const;
};

// The platform's font for a font name of a form ("MS Sans Serif", "Courier New", ...).
QString mappedFontFamily(const std::string& formFontName);

// Builds root (the form itself, of class rootClass) into form, which becomes the window and the parent of
// everything built. On failure form may hold part of the controls.
BuiltForm buildForm(const FormObject& root, const std::string& rootClass, QWidget& form,
                    const FormHandlers& handlers);

} // namespace quillbox
