#pragma once

#include <QString>
#include <QStringList>

/// What the command line asks of the program.
struct StartRequest
{
    /// Print text and end with status instead of opening the window.
    bool exit = false;
    int status = 0;
    QString text;
    bool toStandardError = false;
    /// A file of an export set to load at start (absolute), or empty.
    QString file;
};

/// Reads the command line (the program's name first): --help and --version, and at most one
/// FILE; any other option is an error. With qtOptionsLeft, Qt's own options such as -platform
/// may still stand among the arguments and are passed over, so that the command line can be
/// answered before Qt needs a display.
StartRequest ParseCommandLine(const QStringList &arguments, bool qtOptionsLeft);
