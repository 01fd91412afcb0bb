/*
 * Guards the members of a run context: check() tests them in one pass, the accessors test theirs
 * at the moment of use, and a missing member is logged by name and thrown as std::logic_error.
 */
#include "practice/run/run_context.h"

#include <stdexcept>
#include <string>

namespace {
[[noreturn]] void missing(const char *name)
{
    const std::string what = std::string("the run context has no ") + name;
    qCritical("%s", what.c_str());
    throw std::logic_error(what);
}
} // namespace

void RunContext::check() const
{
    // Throws at the first absent member, so later ones go unreported.
    if (!environment)
        missing("environment");
    if (!records)
        missing("records");
    if (!settings)
        missing("settings");
    if (!prefs)
        missing("prefs");
    if (!port)
        missing("port");
    if (!catalogue)
        missing("catalogue");
}

RunEnvironment &RunContext::env() const
{
    if (!environment)
        missing("environment");
    return *environment;
}

RecordSink &RunContext::sink() const
{
    if (!records)
        missing("records");
    return *records;
}

Preferences &RunContext::preferences() const
{
    if (!prefs)
        missing("prefs");
    return prefs();
}
