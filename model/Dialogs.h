#pragma once

#include <optional>
#include <string>

namespace quillbox {

// The questions and messages the program puts to the user. The window supplies modal boxes; tests supply a
// script. Texts are 8-bit, as everywhere in the program.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Plain box: no icon, the program's file name as caption, OK.
    virtual void showPlain(const std::string& text) = 0;
    // Error box: caption "Error", stop icon, OK.
    virtual void showError(const std::string& text) = 0;
    // Information box: caption "Information", information icon, OK.
    virtual void showInformation(const std::string& text) = 0;
    // The same with details below the text (one item a line), which a long list shows only on request.
    virtual void showInformationDetails(const std::string& text, const std::string& details) = 0;
    // Confirmation: caption "Confirm", question icon, "&OK" and "&Cancel"; true for OK.
    virtual bool confirm(const std::string& text) = 0;
    // The application's error box for a failure that ended a handler: caption "Quillbox", the message
    // followed by a full stop, stop icon, OK.
    virtual void showFailure(const std::string& message) = 0;
    // One-line prompt with OK and Cancel, its text fully selected at first and limited to maxLength
    // characters; the text entered on OK, nothing when the user leaves it any other way.
    virtual std::optional<std::string> prompt(const std::string& caption, const std::string& label,
                                              const std::string& initial, int maxLength) = 0;
};

} // namespace quillbox
