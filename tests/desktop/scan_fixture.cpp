/*
 * Writes the input files for a host run into the desktop's scratch folder: a JSON description of
 * the segments, and a rules file whose condition decides how long the scan takes. The public
 * functions choose the segments and the rule text, one helper writes both and fills in the paths,
 * and hostArgs() turns those into the command line.
 */
#include "tests/desktop/scan_fixture.hpp"

#include "tests/support/paths.hpp"

namespace desktop {

namespace {

const char *const SMALL_SEGMENT =
    R"({"arch": "x86_64", "segments": [{"name": ".data", "class": "DATA", "type": "SEG_DATA",
        "start": "0x1000", "end": "0x1010", "bytes": "51 55 41 52 52 59 00 00 51 55 41 52 52 59 00 00"}]})";

ScanFixture fixture(const Desktop &desktop, const std::string &segments, const std::string &rules) {
    const std::string &dir = desktop.scratch();
    ScanFixture f;
    f.database = testing_support::writeFile(dir + "/slow.json", segments);
    // Just a name at this point: nothing here creates the database, the host is given the path
    // with --db.
    f.dbPath = dir + "/slow.qdb";
    f.plugins = testing_support::pluginsWithRules(dir, rules);
    return f;
}

} // namespace

std::vector<std::string> ScanFixture::hostArgs() const {
    return {database, "--db", dbPath, "--plugins", plugins};
}

ScanFixture slowScanFixture(const Desktop &desktop, long loopSteps) {
    return fixture(desktop, SMALL_SEGMENT,
                   "rule slow_quarry { strings: $ = \"QUARRY\" condition:\n    for all i in (0.." +
                       std::to_string(loopSteps) + ") : (i >= 0) and all of them }\n");
}

ScanFixture endlessScanFixture(const Desktop &desktop) {
    return fixture(desktop, SMALL_SEGMENT,
                   "rule endless { condition: for all i in (0..0x7fffffffffffffff) : (i >= 0) }\n");
}

ScanFixture stuckScanFixture(const Desktop &desktop) {
    // 64 eight-byte values that the zeros do not hold, looked for 32 MB on either side.
    std::string values;
    for (int i = 0; i < 64; ++i) {
        char value[40];
        // Eight escapes of four characters make 32, which with the terminator fits in 40. The
        // doubled backslashes keep the escapes as text for the rules compiler: i = 10 gives
        // \x0A\x01\x02 and so on up to \x07.
        std::snprintf(value, sizeof value, "\\x%02X\\x01\\x02\\x03\\x04\\x05\\x06\\x07", i);
        values += value;
    }
    return fixture(desktop,
                   R"({"arch": "x86_64", "segments": [{"name": "zeros", "class": "DATA", "type": "SEG_DATA",
                       "start": "0x10000000", "end": "0x14000000"}]})",
                   "import \"area\"\nrule stuck { condition: area.scan(0x2000000, 64, 64, 0x2000000, \"" +
                       values + "\") }\n");
}

} // namespace desktop
