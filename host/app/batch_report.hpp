// What the batch host prints after the runs: the list windows and the repeatable comments.
#pragma once

#include "host/kernel/session.hpp"

#include <string>

namespace host {

// "== list: TITLE", the headers, then the rows, each line's columns joined by tabs.
void printLists(const ListWindows &lists);
// [{"title", "columns", "widths", "icon", "rows"}, ...]; false when the file cannot be written.
bool writeListsJson(const ListWindows &lists, const std::string &path);
// "0xADDRESS<TAB>TEXT" per repeatable comment, line feeds as \n and backslashes as \\.
void printRepeatableComments(const Database &db);

} // namespace host
