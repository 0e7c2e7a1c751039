#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

StartRequest ParseCommandLine(const QStringList &arguments, bool qtOptionsLeft)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts a Trelk export set (NAME.FNT, NAME.SCR, NAME.COL) into NAME.dat, "
                       "showing the picture before and after the conversion."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help and exits."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Any file of an export set, loaded at start."),
                                 QStringLiteral("[FILE]"));
    const bool parsed = parser.parse(arguments);

    StartRequest request;
    if (parser.isSet(help)) {
        request.exit = true;
        // The usage line names the program as installed, however it was started.
        const QString help = parser.helpText();
        request.text = QStringLiteral("Usage: trelk-converter") +
                       help.mid(help.indexOf(QStringLiteral(" [options]")));
        return request;
    }
    if (parser.isSet(version)) {
        request.exit = true;
        request.text = QStringLiteral("trelk-converter " TRELK_VERSION "\n");
        return request;
    }
    if (qtOptionsLeft)
        return request;

    const QStringList files = parser.positionalArguments();
    QString error;
    if (!parsed)
        error = parser.errorText();
    else if (files.size() > 1)
        error = QStringLiteral("one FILE at most, not %1").arg(files.size());
    if (!error.isEmpty()) {
        request.exit = true;
        request.status = 2;
        request.toStandardError = true;
        request.text = QStringLiteral("trelk-converter: ") + error +
                       QStringLiteral("\nTry 'trelk-converter --help'.\n");
        return request;
    }
    if (!files.isEmpty())
        request.file = QFileInfo(files.constFirst()).absoluteFilePath();
    return request;
}
