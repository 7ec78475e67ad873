#include "runtime/user_environment.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern char **environ;

namespace engine {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

struct Remembered {
    bool done = false;
    Variables variables;
    std::set<std::string> setForEngine;
};

// Made on first use: remember() runs while the program's static objects are
// still being made, maybe before one of this file would be.
Remembered &remembered()
{
    static Remembered copy;
    return copy;
}

Variables current()
{
    Variables variables;
    for (char **entry = environ; entry && *entry; ++entry) {
        const char *equals = std::strchr(*entry, '=');
        if (equals)
            variables.emplace_back(std::string(*entry, static_cast<std::size_t>(equals - *entry)),
                                   std::string(equals + 1));
    }
    return variables;
}

const std::string *valueIn(const Variables &variables, const std::string &name)
{
    for (const auto &variable : variables) {
        if (variable.first == name)
            return &variable.second;
    }
    return nullptr;
}

}  // namespace

void UserEnvironment::remember()
{
    remembered().variables = current();
    remembered().done = true;
}

void UserEnvironment::setForEngine(const char *name, const QByteArray &value)
{
    remembered().setForEngine.insert(name);
    qputenv(name, value);
}

void UserEnvironment::restore()
{
    if (!remembered().done)
        return;
    // A variable removed meanwhile was taken by the one it was meant for (Qt
    // takes the desktop's start-up notice) and stays gone. That also keeps the
    // engine's threads, which may read the environment meanwhile, safe:
    // removing a variable or replacing a value changes the variable table in
    // place, only adding one could move it.
    for (const auto &variable : current()) {
        const std::string *value = valueIn(remembered().variables, variable.first);
        if (!value)
            unsetenv(variable.first.c_str());
        else if (*value != variable.second && remembered().setForEngine.count(variable.first))
            setenv(variable.first.c_str(), value->c_str(), 1);
    }
}

}  // namespace engine
