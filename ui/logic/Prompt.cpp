/*
 * Routes questions and messages to the installed prompt service, or to a silent one that shows
 * nothing. The helper functions build a request and pass it through GetPromptService, which looks
 * the service up on each call, so a newly installed one takes effect at once.
 */
#include "ui/logic/Prompt.h"

namespace {

class SilentPrompt : public CPromptService {
public:
    PromptAnswer Ask(const PromptRequest& request, void*) override
    {
        // Picks the declining answer and ignores the request's default button, so AskYesNo gives
        // false here even when Yes is the default.
        switch (request.buttons) {
        case PromptButtons::YesNo: return PromptAnswer::No;
        case PromptButtons::OkCancel: return PromptAnswer::Cancel;
        default: return PromptAnswer::Ok;
        }
    }
};

SilentPrompt s_silent;
CPromptService* s_service = nullptr;

} // namespace

CPromptService& GetPromptService()
{
    return s_service != nullptr ? *s_service : s_silent;
}

void SetPromptService(CPromptService* service)
{
    // The caller keeps ownership: install null before destroying the service, or later requests
    // would go through a dangling pointer.
    s_service = service;
}

void ShowMessage(void* owner, const std::string& title, const std::string& text, PromptIcon icon,
                 const std::string& helpTopic)
{
    PromptRequest request;
    request.title = title;
    request.text = text;
    request.icon = icon;
    request.helpTopic = helpTopic;
    GetPromptService().Ask(request, owner);
}

void ShowMessageNaming(void* owner, const std::string& title, const std::string& text,
                       const std::vector<std::string>& values, PromptIcon icon)
{
    PromptRequest request;
    request.title = title;
    request.text = text;
    request.icon = icon;
    request.values = values;
    GetPromptService().Ask(request, owner);
}

bool AskYesNo(void* owner, const std::string& title, const std::string& text, PromptAnswer defaultButton)
{
    PromptRequest request;
    request.title = title;
    request.text = text;
    request.icon = PromptIcon::Question;
    request.buttons = PromptButtons::YesNo;
    request.defaultButton = defaultButton;
    // Any answer but Yes counts as no.
    return GetPromptService().Ask(request, owner) == PromptAnswer::Yes;
}

std::string IntegerRangeMessage(int64_t low, int64_t high)
{
    return "Enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}
