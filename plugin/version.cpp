/*
 * Prints the version constants, 1.0.0 as they stand, into the caller's string.
 */
#include "plugin/version.hpp"

qstring &versionString(qstring &out) {
    out.sprnt("%u.%u.%u", VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH);
    return out;
}
