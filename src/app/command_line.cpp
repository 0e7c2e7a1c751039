#include "app/command_line.h"

#include "app/local_paths.h"

#include <QCommandLineParser>

namespace {

/// The options that Qt's application object takes out of the command line itself, each with
/// whether a value follows it; either with one dash or two.
struct QtOption
{
    const char *name;
    bool takesValue;
};
constexpr QtOption QtOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"session", true},       {"display", true},
    {"geometry", true},      {"style", true},
    {"stylesheet", true},    {"name", true},
    {"title", true},         {"reverse", false},
    {"widgetcount", false},  {"nograb", false},
    {"dograb", false},       {"sync", false},
};

/// The arguments without Qt's own options, so that the rest can be judged before Qt starts.
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        bool qt = false;
        if (i > 0 && argument.startsWith(QLatin1Char('-')) && argument != QStringLiteral("--")) {
            QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
            const qsizetype equals = name.indexOf(QLatin1Char('='));
            const bool valueGiven = equals >= 0;
            if (valueGiven)
                name.truncate(equals);
            for (const QtOption &option : QtOptions) {
                if (name == QLatin1String(option.name)) {
                    qt = true;
                    if (option.takesValue && !valueGiven)
                        ++i;
                    break;
                }
            }
        }
        if (!qt)
            left.append(argument);
    }
    return left;
}

} // namespace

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
    const bool parsed = parser.parse(qtOptionsLeft ? withoutQtOptions(arguments) : arguments);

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
        request.file = AbsolutePath(files.constFirst());
    return request;
}
