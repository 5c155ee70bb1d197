// The guard of the entry points that the host and the engine call: an exception of the standard
// hierarchy is reported with its text, every other fault (processor faults included) with the
// general text; the caller then ends in an orderly way.
#pragma once

#include "platform/fault_guard.hpp"
#include "plugin/console.hpp"

#include <exception>

// Runs body(). On an escape, calls report(cppFormat, what) or report(generalText) and returns
// false. cppFormat holds one %s for the exception's text.
template <class Body, class Report>
bool guardedCall(Body &&body, const char *cppFormat, const char *generalText, Report &&report) {
    try {
        platform::Fault fault;
        if (platform::runGuarded(body, &fault))
            return true;
        report(generalText);
    } catch (const std::exception &e) {
        report(cppFormat, e.what());
    } catch (...) {
        report(generalText);
    }
    return false;
}

// Runs body() for a method of the plug-in's own modules; an exception that escapes it is written
// to the output window with format, whose one %s is the method's name.
template <class Body> void reportingFaults(const char *format, const char *method, Body &&body) {
    try {
        body();
    } catch (...) {
        consoleMessage(format, method);
    }
}
