#pragma once

// A Dialogs for tests: records every box and prompt in order and answers confirmations and prompts from a
// script set up beforehand. An unscripted question fails the test.

#include "Dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quillbox::testsupport {

class ScriptedDialogs : public Dialogs {
public:
    // What the user will answer, in order.
    void answerConfirm(bool ok) { confirmAnswers_.push_back(ok); }
    void answerPrompt(std::optional<std::string> text) { promptAnswers_.push_back(std::move(text)); }

    // Every box shown so far, as "kind: text" ("plain: Select a component.", "confirm: Remove TButton?",
    // "failure: Cannot open file /x/tarnwick.cmp." with the full stop the error box adds,
    // "prompt: Add Component to List / Component Name / T / 255").
    const std::vector<std::string>& shown() const { return shown_; }
    void clear() { shown_.clear(); }
    bool allAnswersUsed() const { return confirmAnswers_.empty() && promptAnswers_.empty(); }

    void showPlain(const std::string& text) override { shown_.push_back("plain: " + text); }
    void showError(const std::string& text) override { shown_.push_back("error: " + text); }
    void showInformation(const std::string& text) override { shown_.push_back("information: " + text); }
    // Recorded as "information: TEXT" and the details on the lines below it.
    void showInformationDetails(const std::string& text, const std::string& details) override
    {
        shown_.push_back("information: " + text + (details.empty() ? "" : "\n" + details));
    }
    void showFailure(const std::string& message) override { shown_.push_back("failure: " + message + "."); }
    bool confirm(const std::string& text) override
    {
        shown_.push_back("confirm: " + text);
        if (confirmAnswers_.empty()) {
            ADD_FAILURE() << "unscripted confirmation: " << text;
            return false;
        }
        const bool ok = confirmAnswers_.front();
        confirmAnswers_.pop_front();
        return ok;
    }
    std::optional<std::string> prompt(const std::string& caption, const std::string& label,
                                      const std::string& initial, int maxLength) override
    {
        shown_.push_back("prompt: " + caption + " / " + label + " / " + initial + " / " + std::to_string(maxLength));
        if (promptAnswers_.empty()) {
            ADD_FAILURE() << "unscripted prompt: " << caption;
            return std::nullopt;
        }
        auto answer = promptAnswers_.front();
        promptAnswers_.pop_front();
        return answer;
    }

private:
    std::vector<std::string> shown_;
    std::deque<bool> confirmAnswers_;
    std::deque<std::optional<std::string>> promptAnswers_;
};

} // namespace quillbox::testsupport
