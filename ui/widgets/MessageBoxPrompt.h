#pragma once

// The program's prompt service: a modal message box over the owner window,
// with a Help button that opens the request's help page.

#include "ui/logic/Prompt.h"

class CMessageBoxPrompt : public CPromptService {
public:
    PromptAnswer Ask(const PromptRequest& request, void* owner) override;
};
