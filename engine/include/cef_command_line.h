#pragma once

#include <map>
#include <string>
#include <vector>

#include "cef_base.h"
#include "cef_string.h"

// The process's command line: switches written --name, --name=value or -name;
// "--" ends the switches, everything else is an argument.
class CefCommandLine : public virtual CefBaseRefCounted {
public:
    // Built once from the application's arguments.
    static CefRefPtr<CefCommandLine> GetGlobalCommandLine();
    static CefRefPtr<CefCommandLine> CreateCommandLine(const std::vector<std::string> &argv);

    bool HasSwitch(const CefString &name) const;
    // Empty when the switch is absent or has no value.
    CefString GetSwitchValue(const CefString &name) const;
    bool HasArguments() const { return !arguments_.empty(); }
    std::vector<CefString> GetArguments() const;
    CefString GetProgram() const { return program_; }

private:
    CefString program_;
    std::map<std::string, std::string> switches_;
    std::vector<std::string> arguments_;

    IMPLEMENT_REFCOUNTING(CefCommandLine);
};
