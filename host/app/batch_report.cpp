/*
 * Writes out what a session holds after the runs. The open list windows go to standard output as
 * tab-separated lines or to a file as JSON, and the repeatable comments go to standard output one
 * per line. Text for standard output passes through printable first, while the JSON gets the texts
 * as they are and leaves the escaping to Qt.
 */
#include "host/app/batch_report.hpp"

#include "host/loaders/printable_text.hpp"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace host {

namespace {

// Both the header array and a single entry may be null; either gives an empty header, so the
// columns keep their positions.
std::string header(const chooser_multi_t &c, int col) {
    return c.header && c.header[col] ? c.header[col] : "";
}

// A cell's tab, line break or escape sequence can neither add a column or a row nor reach the terminal.
void printLine(const std::vector<std::string> &cols) {
    std::string line;
    for (size_t i = 0; i < cols.size(); ++i)
        line += (i ? "\t" : "") + printable(cols[i]);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

QJsonArray strings(const std::vector<std::string> &texts) {
    QJsonArray out;
    for (const std::string &t : texts)
        out.append(QString::fromStdString(t));
    return out;
}

} // namespace

void printLists(const ListWindows &lists) {
    for (const auto &w : lists.open()) {
        const chooser_multi_t &c = *w->chooser;
        std::printf("== list: %s\n", printable(c.title ? c.title : "").c_str());
        std::vector<std::string> headers;
        for (int col = 0; col < c.columns; ++col)
            headers.push_back(header(c, col));
        printLine(headers);
        // The row count is taken once, before the first row is fetched.
        for (size_t n = 0, count = ListWindows::rowCount(*w); n < count; ++n)
            printLine(ListWindows::row(c, n));
    }
    std::fflush(stdout);
}

bool writeListsJson(const ListWindows &lists, const std::string &path) {
    QJsonArray windows;
    for (const auto &w : lists.open()) {
        const chooser_multi_t &c = *w->chooser;
        std::vector<std::string> headers;
        QJsonArray widths, rows;
        for (int col = 0; col < c.columns; ++col) {
            headers.push_back(header(c, col));
            // The low 16 bits are the width: 0x3000A gives 10. Without a widths array each column
            // gets 0, so widths stays as long as columns.
            widths.append(c.widths ? c.widths[col] & 0xFFFF : 0); // characters, without format flags
        }
        for (size_t n = 0, count = ListWindows::rowCount(*w); n < count; ++n)
            rows.append(strings(ListWindows::row(c, n)));
        windows.append(QJsonObject{{"title", QString::fromUtf8(c.title ? c.title : "")},
                                   {"columns", strings(headers)},
                                   {"widths", widths},
                                   {"icon", c.icon},
                                   {"rows", rows}});
    }
    QFile file(QString::fromStdString(path));
    // write may only fill QFile's buffer, so flush is part of the test: a full disk can show up
    // there first. With no list open the file still gets an empty array.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(windows).toJson(QJsonDocument::Indented)) >= 0 && file.flush();
}

void printRepeatableComments(const Database &db) {
    for (const auto &[ea, text] : db.comments(true)) {
        // Line feeds as \n, every other control byte and what is not UTF-8 as \xHH.
        std::string line = hexAddress(ea) + '\t';
        // The text is cut at its line feeds before printable sees them, and each is put back as a
        // backslash and an n. What follows the last one, or the whole text if there is none, is
        // added after the loop.
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
            line += printable(std::string(text.substr(start, end - start))) + "\\n";
        line += printable(std::string(text.substr(start))) + '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
}

} // namespace host
