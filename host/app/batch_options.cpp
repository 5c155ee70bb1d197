/*
 * Turns the command line into a BatchOptions. parseOptions looks each argument up in two tables,
 * one of plain flags and one of options that take the next argument as their value, and the entry
 * found writes its field. number, check and rows convert the values. The first thing that cannot
 * be used throws a UsageError and ends the parse. Rules that tie options together are tested after
 * the loop, so the order of the options does not matter to them.
 */
#include "host/app/batch_options.hpp"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace host {

namespace {

// Base 0 lets strtoull read the prefix: "4096" and "0x1000" are the same number, and "010" is 8.
// max is the largest value accepted, so a caller that casts to a narrower type passes a limit that
// fits it.
uint64_t number(const std::string &option, const std::string &text, uint64_t max) {
    // strtoull sets errno on overflow but does not clear it on success; an ERANGE left from an
    // earlier call would refuse a good number.
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // Empty text needs its own test, because end then points at the terminator as it does after a
    // good number. strtoull would also take "-1" and wrap it to the largest value. A character
    // left at end, as in "12k", refuses the whole text.
    if (text.empty() || text[0] == '-' || *end || errno == ERANGE || v > max)
        throw UsageError(option + ": \"" + text + "\" is not a number from 0 to " + std::to_string(max));
    return v;
}

// Splits at the last equals sign, so the text of the check box may hold some itself: "a=b=on"
// gives {"a=b", true}.
std::pair<std::string, bool> check(const std::string &text) {
    size_t eq = text.rfind('=');
    std::string state = eq == std::string::npos ? "" : text.substr(eq + 1);
    if (state != "on" && state != "off")
        throw UsageError("--check: \"" + text + "\" is not TEXT=on or TEXT=off");
    // Text without an equals sign left state empty and was refused above, so eq is a real position
    // here.
    return {text.substr(0, eq), state == "on"};
}

// "3,1,2" gives {3, 1, 2}: the order given is kept, and so are duplicates.
std::vector<size_t> rows(const std::string &text) {
    std::vector<size_t> out;
    size_t start = 0;
    // The bound includes text.size() so that the empty piece after a closing comma is looked at
    // too: for "3," start becomes 2, the size, and number refuses the empty text. After the last
    // piece start is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        out.push_back(size_t(number("--select", text.substr(start, comma - start), SIZE_MAX)));
        start = comma + 1;
    }
    return out;
}

} // namespace

const char *usageText() {
    return "usage: quarry-host [INPUT]                  (the main window)\n"
           "       quarry-host --batch [OPTIONS] INPUT\n"
           "  INPUT: an executable (ELF, PE, Mach-O), a raw file, a JSON description or a database\n"
           "  --db PATH            the database file (default: INPUT.qdb)\n"
           "  --new-db             rebuild the database from INPUT even when it exists\n"
           "  --base ADDR          load address of a raw file (default 0)\n"
           "  --raw                load INPUT as a raw file\n"
           "  --no-header          no HEADER segment for executables\n"
           "  --no-wait            run the plug-in before the analysis\n"
           "  --no-references      the analysis finds instructions only: no references, no functions\n"
           "  --run NAME           run the plug-in with that name\n"
           "  --repeat N           N runs in one session\n"
           "  --check TEXT=on|off  set the check box with that text in every dialog\n"
           "  --press TEXT         press the button with that text in every dialog\n"
           "  --cancel-dialogs     press Escape instead of Enter in every dialog\n"
           "  --ask-file PATH      the answer to every file question (default: cancel); given\n"
           "                       again, the answers to the questions in turn, the last one repeated\n"
           "  --cancel-progress MS cancel every progress box MS milliseconds after it appears\n"
           "  --cancel-progress-on TEXT  cancel the progress boxes as the output window writes TEXT\n"
           "  --quiet              no progress lines\n"
           "  --trace-ui           one line on stderr per user-interface call of a plug-in\n"
           "  --strict-lists       list windows ask for their row count only when they open and\n"
           "                       when the plug-in refreshes them\n"
           "  --chooser-json FILE  write the list windows as JSON\n"
           "  --enter ROW          press Enter on that row of the last list window\n"
           "  --select ROWS        with --enter: the selection, e.g. 3,1,2\n"
           "  --dump-comments      print the repeatable comments at the end\n"
           "  --plugins DIR        load the plug-ins from DIR\n";
}

BatchOptions parseOptions(const std::vector<std::string> &args) {
    // The entries of both tables capture this object by reference, so they may not outlive the
    // call.
    BatchOptions o;
    const std::map<std::string, std::function<void()>> flags = {
        {"--batch", [&] { o.batch = true; }},
        {"--help", [&] { o.help = true; }},
        {"-h", [&] { o.help = true; }},
        {"--new-db", [&] { o.newDb = true; }},
        {"--raw", [&] { o.raw = true; }},
        {"--no-header", [&] { o.noHeader = true; }},
        {"--no-wait", [&] { o.noWait = true; }},
        {"--no-references", [&] { o.noReferences = true; }},
        {"--cancel-dialogs", [&] { o.cancelDialogs = true; }},
        {"--quiet", [&] { o.quiet = true; }},
        {"--trace-ui", [&] { o.traceUi = true; }},
        {"--strict-lists", [&] { o.strictLists = true; }},
        {"--dump-comments", [&] { o.dumpComments = true; }},
    };
    // Each entry gets the option's name and its value; the name goes into number's error message.
    // A repeated option replaces the earlier value, except --check, --press and --ask-file, which
    // add to their lists. The limits of --repeat and --cancel-progress keep the casts to int in
    // range.
    const std::map<std::string, std::function<void(const std::string &, const std::string &)>> valued = {
        {"--db", [&](auto &, auto &v) { o.dbPath = v; }},
        {"--base", [&](auto &n, auto &v) { o.base = number(n, v, UINT64_MAX); }},
        {"--run", [&](auto &, auto &v) { o.run = v; }},
        {"--repeat", [&](auto &n, auto &v) { o.repeat = int(number(n, v, 1000000)); }},
        {"--check", [&](auto &, auto &v) { o.checks.push_back(check(v)); }},
        {"--press", [&](auto &, auto &v) { o.presses.push_back(v); }},
        {"--ask-file", [&](auto &, auto &v) { o.askFiles.push_back(v); }},
        {"--cancel-progress", [&](auto &n, auto &v) { o.cancelProgressMs = int(number(n, v, 86400000)); }},
        {"--cancel-progress-on", [&](auto &, auto &v) { o.cancelProgressOn = v; }},
        {"--chooser-json", [&](auto &, auto &v) { o.chooserJson = v; }},
        {"--enter", [&](auto &n, auto &v) { o.enterRow = size_t(number(n, v, SIZE_MAX)); }},
        {"--select", [&](auto &, auto &v) { o.selection = rows(v); }},
        {"--plugins", [&](auto &, auto &v) { o.pluginDir = v; }},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (auto f = flags.find(a); f != flags.end()) {
            f->second();
        } else if (auto v = valued.find(a); v != valued.end()) {
            // The next argument is the value whatever it looks like: "--run --quiet" asks for a
            // plug-in named "--quiet".
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            // Steps i past the value, so that the loop does not read it as an option or as INPUT.
            v->second(a, args[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (!o.input.empty()) {
            throw UsageError("one INPUT only (got \"" + o.input + "\" and \"" + a + "\")");
        } else {
            o.input = a;
        }
    }
    // The main window can open without an INPUT, and --help needs nothing else, so the rules below
    // hold for batch mode alone. Errors found in the loop are thrown in either case.
    if (o.help || !o.batch)
        return o;
    if (o.input.empty())
        throw UsageError("no INPUT given");
    // number lets 0 through, so the lower limit is tested here.
    if (o.repeat < 1)
        throw UsageError("--repeat: at least 1 run");
    // enterRow is an optional: row 0 counts as given.
    if (!o.selection.empty() && !o.enterRow)
        throw UsageError("--select needs --enter");
    return o;
}

} // namespace host
