#include "tests/desktop/scan_fixture.hpp"

#include "tests/support/paths.hpp"

namespace desktop {

std::vector<std::string> ScanFixture::hostArgs() const {
    return {database, "--db", dbPath, "--plugins", plugins};
}

ScanFixture slowScanFixture(const Desktop &desktop, long loopSteps) {
    const std::string &dir = desktop.scratch();
    ScanFixture f;
    f.database = testing_support::writeFile(
        dir + "/slow.json",
        R"({"arch": "x86_64", "segments": [{"name": ".data", "class": "DATA", "type": "SEG_DATA",
            "start": "0x1000", "end": "0x1010", "bytes": "51 55 41 52 52 59 00 00 51 55 41 52 52 59 00 00"}]})");
    f.dbPath = dir + "/slow.qdb";
    f.plugins = testing_support::pluginsWithRules(
        dir, "rule slow_quarry { strings: $ = \"QUARRY\" condition:\n    for all i in (0.." +
                 std::to_string(loopSteps) + ") : (i >= 0) and all of them }\n");
    return f;
}

} // namespace desktop
