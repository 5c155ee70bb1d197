// Runs a LIEF parser and turns whatever it throws, or a null result, into a one-line LoadError.
#pragma once

#include "host/loaders/image.hpp"

#include <LIEF/logging.hpp>

#include <exception>
#include <string>

namespace host {

template <class Parse> auto parseWithLief(const std::string &path, const char *format, Parse parse) {
    static const bool quiet = (LIEF::Logger::disable(), true); // its log lines would clutter stderr
    (void)quiet;
    decltype(parse()) binary;
    try {
        binary = parse();
    } catch (const std::exception &error) {
        throw LoadError(path + ": not a valid " + format + " file: " + error.what());
    } catch (...) {
        throw LoadError(path + ": not a valid " + format + " file");
    }
    if (!binary)
        throw LoadError(path + ": not a valid " + format + " file");
    return binary;
}

} // namespace host
