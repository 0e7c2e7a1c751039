/*
 * Hands each message to the one handler that all callers share, or prints its text alone to stderr
 * while none is installed; an empty handler restores that.
 */
#include "core/message_dlg.h"

#include <cstdio>
#include <utility>

namespace {
MessageHandler &currentHandler()
{
    static MessageHandler handler;
    return handler;
}
} // namespace

void MessageDlg(const std::string &text, TMsgDlgType type, const MessageContext &context)
{
    if (const auto &handler = currentHandler()) {
        handler(MessageRequest{text, type, context});
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}
