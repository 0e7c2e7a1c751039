#pragma once

class QWidget;

/// Shows the error boxes of MessageDlg as modal Qt message boxes over parent: the error
/// icon, the caption "Error", the text and a single OK button.
void InstallMessageBoxes(QWidget *parent);

/// Resolves the system colours from the application's palette.
void InstallPaletteColours();
