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
/// FILE. Options that are not the program's own are errors unless qtOptionsLeft, when Qt's own
/// options such as -platform may still stand among the arguments and only --help and
/// --version are looked for.
StartRequest ParseCommandLine(const QStringList &arguments, bool qtOptionsLeft);
