#pragma once

#include "core/register/UserMessages.h"

// The window's way of telling and asking the user what the register's rules tell and ask: each
// message in a message box with its own text, caption and buttons.
class MessageBoxAnswers : public UserMessages
{
public:
    UserMessage::Answer show(const UserMessage &message) override;
};
