#pragma once

// Every question and message the user interface puts to the user goes
// through this service, never to a message box directly: the program
// installs one that shows dialog boxes, tests install one that answers.

#include <cstdint>
#include <string>
#include <vector>

enum class PromptIcon { Information, Warning, Question, Error };

enum class PromptButtons { Ok, YesNo, OkCancel };

enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptRequest {
    std::string title;
    std::string text;
    PromptIcon icon = PromptIcon::Information;
    PromptButtons buttons = PromptButtons::Ok;
    // The button that Enter presses. An answer that none of the buttons
    // gives (the Ok of Yes and No, say) leaves the first button the default.
    // Questions whose Yes destroys something make No the default.
    PromptAnswer defaultButton = PromptAnswer::Ok;
    // A help page for a Help button; empty for none.
    std::string helpTopic;
    // The paths and URLs the program put into the text: a box keeps each
    // whole on one line, blanks included, where it fits on one.
    std::vector<std::string> values;
};

class CPromptService {
public:
    virtual ~CPromptService() = default;
    // Shows the request modally over the owner (an opaque window pointer,
    // may be null) and gives the answer.
    virtual PromptAnswer Ask(const PromptRequest& request, void* owner) = 0;
};

// The service in use. Until one is installed, every request is answered as
// if it were closed at once (Ok / No / Cancel) and nothing is shown.
CPromptService& GetPromptService();
// Installs a service (not owned); null restores the silent one.
void SetPromptService(CPromptService* service);

// Short forms.
void ShowMessage(void* owner, const std::string& title, const std::string& text,
                 PromptIcon icon = PromptIcon::Warning, const std::string& helpTopic = std::string());
// A message that names paths or URLs (the values), each kept whole.
void ShowMessageNaming(void* owner, const std::string& title, const std::string& text,
                       const std::vector<std::string>& values, PromptIcon icon = PromptIcon::Warning);
// A Yes/No question with the question icon; true for Yes. Enter answers
// `defaultButton` (Yes or No).
bool AskYesNo(void* owner, const std::string& title, const std::string& text,
              PromptAnswer defaultButton = PromptAnswer::Yes);

// The one wording of every refused whole number outside its bounds:
// "Enter an integer between low and high."
std::string IntegerRangeMessage(int64_t low, int64_t high);
