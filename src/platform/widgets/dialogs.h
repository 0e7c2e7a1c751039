#pragma once

#include <memory>

class QMessageBox;
class QWidget;
struct MessageRequest;

/// The box of a message: the error icon (for an error), the caption "Error", the text and a
/// single OK button. Where the message names a file, the path and the system's reason stand
/// beneath the text, as "PATH: REASON".
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest &message, QWidget *parent);

/// Shows the boxes of MessageDlg modally over parent.
void InstallMessageBoxes(QWidget *parent);
