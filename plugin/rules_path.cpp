/*
 * Validates a UTF-8 path and stores it as UTF-16 in the shared rulesPath. The default path is
 * derived from the module's own location and goes through the same checks as a picked one. Both
 * checks come before the write, so a refusal leaves the earlier path in place.
 */
#include "plugin/rules_path.hpp"

#include "platform/paths.hpp"
#include "platform/printable_text.hpp"
#include "platform/system.hpp"
#include "plugin/console.hpp"
#include "plugin/state.hpp"
#include "sdk/text.hpp"

#include <cstring>
#include <string>

namespace {

// The path with its bytes outside printable ASCII as \xHH: it is not UTF-8, so no byte of it
// above 0x7F can be shown as a character.
qstring escapedPath(const char *path) {
    qstring out;
    for (const char *p = path; *p; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7F)
            out += char(byte);
        else
            out.cat_sprnt("\\x%02X", byte);
    }
    return out;
}

} // namespace

bool setRulesPath(const char *path) {
    qwstring wide;
    // The limit is in UTF-8 bytes. UTF-16 never needs more units than that, so the check bounds
    // the converted text too.
    if (std::strlen(path) >= PATH_CAPACITY) {
        consoleMessage("Quarry: ** Rules path too long (over 259 bytes): \"%s\" **\n",
                       platform::printable(path).c_str());
        return false;
    }
    if (!utf8_utf16(&wide, path)) {
        consoleMessage("Quarry: ** Rules path is not valid UTF-8: \"%s\" **\n", escapedPath(path).c_str());
        return false;
    }
    // The extra unit copies the terminator.
    std::memcpy(rulesPath, wide.c_str(), (wide.size() + 1) * sizeof(wchar16_t));
    return true;
}

bool setDefaultRulesPath() {
    // The function's own address identifies this module and not the host program.
    std::string path = platform::modulePathOf(reinterpret_cast<const void *>(&setDefaultRulesPath));
    size_t separator = path.rfind(platform::PATH_SEPARATOR);
    if (separator == std::string::npos) {
        consoleMessage("Quarry: ** The plug-in's own file path is unknown **\n");
        return false;
    }
    // The separator goes as well, since the appended text starts with one: "/opt/q/mod.so" becomes
    // "/opt/q", then "/opt/q/quarry_rules/default.yar".
    path.resize(separator);
    path += "/quarry_rules/default.yar";
    return setRulesPath(path.c_str());
}
