#pragma once

#include <functional>
#include <string>

/// The kind of a message box: the program shows error boxes only.
enum TMsgDlgType { mtError };

/// What a program may add to an error box beyond its fixed text: the file concerned and the
/// reason in the system's words. The window's error box keeps the text as its message and shows
/// "PATH: REASON" beneath it; the command line prints them on one line with the text.
struct MessageContext
{
    std::string path;
    std::string reason;
    /// False where the file could not be opened at all (missing, a folder, a FIFO, a name too
    /// long): then the reason, not the box's text, says what is wrong.
    bool opened = true;
};

struct MessageRequest
{
    std::string text;
    TMsgDlgType type = mtError;
    MessageContext context;
};

using MessageHandler = std::function<void(const MessageRequest &)>;

/// Shows a modal message box with a single OK button and returns when it is dismissed.
/// The box is drawn by the handler that the program installed: the window shows a dialog,
/// the command line prints, tests record. Without a handler the text goes to stderr.
void MessageDlg(const std::string &text, TMsgDlgType type, const MessageContext &context = {});

/// Installs handler and returns the one it replaces.
MessageHandler SetMessageHandler(MessageHandler handler);
