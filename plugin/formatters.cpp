/*
 * Formats values for messages into buffers that the caller sizes with the header's constants. The
 * number formatters pick a unit or grouping by magnitude and rely on the buffer being large
 * enough. Error codes go through the platform lookup first and fall back to a fixed word. As each
 * function returns its output argument, two calls in one message need separate buffers.
 */
#include "plugin/formatters.hpp"

#include "platform/system.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

char *formatCount(uint64_t value, char *out) {
    char *p = out;
    int group = 0;
    // Digits come out lowest first and are reversed at the end; testing after the body lets 0
    // produce "0".
    do {
        *p++ = static_cast<char>('0' + value % 10);
        value /= 10;
        // The comma waits until more digits are known to follow: 1000 is built as "000,1", while
        // 100 gets none. The largest value takes 20 digits, 6 commas and the terminator, 27 bytes.
        if (value != 0 && ++group == 3) {
            *p++ = ',';
            group = 0;
        }
    } while (value != 0);
    *p = '\0';
    std::reverse(out, p);
    return out;
}

char *formatByteSize(uint64_t bytes, char *out) {
    std::memset(out, 0, BYTESIZE_TEXT_SIZE);
    struct Unit {
        uint64_t threshold;
        double scale;
        const char *whole, *decimal;
    };
    static const Unit units[] = {
        {1ull << 40, 1.0 / (1ull << 40), "%.0f TB", "%.1f TB"},
        {1ull << 30, 1.0 / (1ull << 30), "%.0f GB", "%.1f GB"},
        {1ull << 20, 1.0 / (1ull << 20), "%.0f MB", "%.1f MB"},
        {1ull << 10, 1.0 / (1ull << 10), "%.0f KB", "%.1f KB"},
    };
    // Units run from largest to smallest, so the first threshold reached is the right one; below
    // 1024 the loop falls through to plain bytes.
    for (const Unit &unit : units) {
        if (bytes < unit.threshold)
            continue;
        double scaled = static_cast<double>(bytes) * unit.scale;
        double whole;
        double fraction = std::modf(scaled, &whole);
        // Small fractions are dropped: 1536 bytes give "1.5 KB", but 1050 (about 1.03) give "1
        // KB".
        if (fraction > 0.05)
            snprintf(out, BYTESIZE_TEXT_SIZE, unit.decimal, scaled);
        else
            snprintf(out, BYTESIZE_TEXT_SIZE, unit.whole, whole);
        return out;
    }
    // '\0' as the character ends the text right after "byte".
    snprintf(out, BYTESIZE_TEXT_SIZE, "%u byte%c", static_cast<unsigned>(bytes), bytes == 1 ? '\0' : 's');
    return out;
}

char *formatDuration(double seconds, char *out) {
    // Tested from the longest unit down: 90 gives "1.50 minutes", 0.25 gives "250.0ms".
    if (seconds >= 3600.0)
        snprintf(out, DURATION_TEXT_SIZE, "%.2f hours", seconds * (1.0 / 3600.0));
    else if (seconds >= 60.0)
        snprintf(out, DURATION_TEXT_SIZE, "%.2f minutes", seconds * (1.0 / 60.0));
    else if (seconds >= 0.5)
        snprintf(out, DURATION_TEXT_SIZE, "%.2f seconds", seconds);
    else
        snprintf(out, DURATION_TEXT_SIZE, "%.1fms", seconds * 1000.0);
    return out;
}

char *errorText(uint32_t code, char *out) {
    // Keeps the first line of the text; without a line break this rewrites the terminator in
    // place.
    if (platform::systemErrorText(code, out, ERROR_TEXT_SIZE))
        out[std::strcspn(out, "\r\n")] = '\0';
    else
        snprintf(out, ERROR_TEXT_SIZE, "%.1023s", "Unknown");
    return out;
}

qstring &versionString(qstring &out) {
    out.sprnt("%u.%u.%u", VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH);
    return out;
}
