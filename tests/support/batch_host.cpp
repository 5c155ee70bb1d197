/*
 * Describes one batch run of the host, launches it and turns what it leaves behind into values a
 * test can compare. The static factories create the scratch folders and fix the paths, so a
 * session starts with one of them; the chained setters then change that same object. Launching
 * assembles the command line from this state, captures the process result and parses the JSON
 * export into list windows. The free functions at the end cover output that differs between builds
 * or runs, such as build dates and timings.
 */
#include "tests/support/batch_host.hpp"

#include "tests/support/paths.hpp"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fstream>
#include <regex>

namespace testing_support {

namespace {

std::vector<std::string> strings(const QJsonArray &array) {
    std::vector<std::string> out;
    for (const QJsonValue &value : array)
        out.push_back(value.toString().toStdString());
    return out;
}

std::vector<ListWindow> readLists(const std::string &path) {
    std::vector<ListWindow> lists;
    if (!std::ifstream(path))
        return lists; // the host ended before it wrote them
    // Text that does not parse gives a null document, whose array is empty, so the result is then
    // no lists rather than an error.
    for (const QJsonValue &value :
         QJsonDocument::fromJson(QByteArray::fromStdString(readFile(path))).array()) {
        QJsonObject object = value.toObject();
        ListWindow list;
        list.title = object["title"].toString().toStdString();
        list.columns = strings(object["columns"].toArray());
        for (const QJsonValue &width : object["widths"].toArray())
            list.widths.push_back(width.toInt());
        // A list without a numeric icon gets -1, the same value as the field's default.
        list.icon = object["icon"].toInt(-1);
        for (const QJsonValue &row : object["rows"].toArray())
            list.rows.push_back(strings(row.toArray()));
        lists.push_back(std::move(list));
    }
    return lists;
}

} // namespace

std::string dataSegmentJson() {
    return R"({"segments": [{"name": ".data", "class": "DATA", "type": 3, "start": "0x1000", "end": "0x1010",
               "bytes": "51 55 41 52 52 59 2D 54 45 53 54 2D 44 41 54 41"}]})";
}

// The end address is exclusive and has to agree with the byte list: 0x401008 - 0x401000 = 8, and
// eight bytes are given.
std::string codeSegmentJson() {
    return R"({"arch": "x86_64", "segments": [{"name": ".text", "class": "CODE", "type": 2,
               "start": "0x401000", "end": "0x401008", "bytes": "55 48 89 E5 90 5D C3 90"}]})";
}

// Returns a copy from the first list whose title matches exactly. An open list without rows also
// gives an empty result, so a test that must tell the two apart has to look in lists.
std::vector<Row> BatchResult::rows(const std::string &title) const {
    for (const ListWindow &list : lists)
        if (list.title == title)
            return list.rows;
    return {};
}

std::vector<std::string> BatchResult::rowLines(const std::string &title) const {
    std::vector<std::string> lines;
    for (const Row &row : rows(title))
        lines.push_back(joinedRow(row));
    return lines;
}

std::vector<std::string> BatchResult::consoleLines() const {
    std::vector<std::string> lines;
    for (const std::string &line : splitLines(out)) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // The first list heading ends the console part, and nothing after it is kept.
        if (line.rfind("== list: ", 0) == 0)
            break;
        lines.push_back(line);
    }
    return lines;
}

BatchHost BatchHost::overJson(const std::string &json, int bits) {
    return overFile("input.json", json, bits);
}

BatchHost BatchHost::overFile(const std::string &name, const std::string &bytes, int bits) {
    BatchHost session;
    session.bits = bits;
    session.dir = makeTempDir();
    session.input = writeFile(session.dir + "/" + name, bytes);
    // The database name stays the same whatever the input file is called.
    session.db = session.dir + "/input.qdb";
    session.listsPath = makeTempDir() + "/lists.json";
    return session;
}

// Appends to this session and returns it, so calls chain and options from earlier calls stay in
// front.
BatchHost &BatchHost::with(std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return *this;
}

// Replaces the earlier count rather than adding to it, so the last call decides.
BatchHost &BatchHost::runQuarry(int times) {
    runs = times;
    return *this;
}

BatchHost &BatchHost::pickRules(const std::string &path) {
    return with({"--press", "LOAD ALT RULES", "--ask-file", path});
}

BatchHost &BatchHost::withRules(const std::string &path, int times) {
    return pickRules(path).runQuarry(times);
}

// Needs the dir set by a factory. A second call overwrites the same rules.yar and adds the option
// group again.
BatchHost &BatchHost::withRulesText(const std::string &rules) {
    return pickRules(writeFile(dir + "/rules.yar", rules));
}

// The launcher goes first because it is the program actually started, with the host as its
// argument. With runs 0 the plug-in is not requested, 1 adds only --run Quarry, and 3 adds --run
// Quarry --repeat 3.
std::vector<std::string> BatchHost::arguments() const {
    std::vector<std::string> args = launcher;
    args.insert(args.end(), {hostPath(bits), "--batch", "--quiet", "--strict-lists", "--db", db,
                             "--chooser-json", listsPath});
    args.insert(args.end(), options.begin(), options.end());
    if (runs > 0)
        args.insert(args.end(), {"--run", "Quarry"});
    if (runs > 1)
        args.insert(args.end(), {"--repeat", std::to_string(runs)});
    args.push_back(input);
    return args;
}

BatchResult BatchHost::run(int timeoutSeconds) const {
    // Drops the export of an earlier run of this session. Otherwise a host that ends early would
    // appear to have opened the previous run's lists.
    std::remove(listsPath.c_str());
    BatchResult result;
    // Assigns only the base part of the result; the lists are filled in separately afterwards.
    static_cast<ProcessResult &>(result) = runProcess(arguments(), env, timeoutSeconds);
    result.lists = readLists(listsPath);
    return result;
}

bool isBanner(const std::vector<std::string> &lines, size_t at) {
    // The whole line has to match. The day takes two characters, padded with a space below 10, so
    // day 5 appears as two spaces and a 5 after the month. The version is part of the pattern and
    // must change along with the plug-in's.
    static const std::regex banner(R"(>> Quarry: v1\.0\.0, built [A-Z][a-z]{2} [ 123]\d \d{4})");
    return at + 1 < lines.size() && lines[at].empty() && std::regex_match(lines[at + 1], banner);
}

std::vector<std::string> withoutTimes(const std::vector<std::string> &lines, size_t from) {
    // Group 1 is what survives: "12 rules loaded in 3.45ms" becomes "12 rules loaded". The figure
    // needs a decimal point, text after the unit is kept, and a line without such a figure passes
    // through unchanged.
    static const std::regex timed(R"((.* (rules loaded|matches)) in \d+\.\d+(ms| seconds| minutes| hours))");
    std::vector<std::string> kept;
    for (size_t i = from; i < lines.size(); ++i)
        kept.push_back(std::regex_replace(lines[i], timed, "$1"));
    return kept;
}

std::string joinedRow(const Row &row) {
    std::string line;
    // The tab goes before every cell but the first, so empty cells keep their place: a, empty, c
    // gives a, two tabs, c.
    for (size_t i = 0; i < row.size(); ++i)
        line += (i ? "\t" : "") + row[i];
    return line;
}

} // namespace testing_support
