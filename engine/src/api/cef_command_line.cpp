/*
 * Splits the process arguments into a program name, a map of switches and plain arguments. The
 * global instance is built once from the Qt application's arguments, or from /proc/self/cmdline
 * when no application exists yet. Switch names and values are kept as UTF-8, and queried names are
 * converted to match.
 */
#include "cef_command_line.h"

#include <fstream>
#include <optional>

#include <QCoreApplication>
#include <QStringList>

namespace {

struct Switch {
    std::string name;
    std::string value;
};

// "--name", "--name=value", "-name" or "-name=value"; nothing for any other text.
std::optional<Switch> parseSwitch(const std::string &text)
{
    // Two dashes are tested first, or "--x" would be read as a one-dash switch named "-x".
    const std::size_t prefixLength = text.compare(0, 2, "--") == 0 ? 2 : text.compare(0, 1, "-") == 0 ? 1 : 0;
    if (prefixLength == 0)
        return std::nullopt;
    // Without '=', equals is npos, and npos minus the prefix still exceeds what remains, so substr
    // takes the rest: "--foo" gives name "foo" with an empty value, and "-a=b" gives "a" and "b".
    const std::size_t equals = text.find('=', prefixLength);
    std::string name = text.substr(prefixLength, equals - prefixLength);
    // A lone "-" or "--", or "--=x", has no name and so stays a plain argument.
    if (name.empty())
        return std::nullopt;
    return Switch{std::move(name), equals == std::string::npos ? std::string() : text.substr(equals + 1)};
}

std::vector<std::string> processArguments()
{
    std::vector<std::string> argv;
    if (QCoreApplication::instance()) {
        for (const QString &argument : QCoreApplication::arguments())
            argv.push_back(argument.toStdString());
        return argv;
    }
    // No application object to ask: read what the kernel keeps for this process.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(cmdline, argument, '\0'))
        argv.push_back(argument);
    return argv;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine()
{
    // Built on the first call, which C++ makes thread-safe; later calls share it, so arguments
    // changed after that first call are not seen.
    static const CefRefPtr<CefCommandLine> global = CreateCommandLine(processArguments());
    return global;
}

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine(const std::vector<std::string> &argv)
{
    CefRefPtr<CefCommandLine> commandLine = new CefCommandLine;
    if (argv.empty())
        return commandLine;
    commandLine->program_ = argv.front();
    bool switchesEnded = false;
    // After the first bare "--", every item, even one starting with a dash, is a plain argument; a
    // repeated switch keeps its last value.
    for (auto it = std::next(argv.begin()); it != argv.end(); ++it) {
        if (!switchesEnded && *it == "--") {
            switchesEnded = true;
            continue;
        }
        const std::optional<Switch> parsed = switchesEnded ? std::nullopt : parseSwitch(*it);
        if (parsed)
            commandLine->switches_[parsed->name] = parsed->value;
        else
            commandLine->arguments_.push_back(*it);
    }
    return commandLine;
}

bool CefCommandLine::HasSwitch(const CefString &name) const
{
    return switches_.count(name.ToString()) != 0;
}

CefString CefCommandLine::GetSwitchValue(const CefString &name) const
{
    const auto found = switches_.find(name.ToString());
    return found != switches_.end() ? CefString(found->second) : CefString();
}

std::vector<CefString> CefCommandLine::GetArguments() const
{
    return std::vector<CefString>(arguments_.begin(), arguments_.end());
}
