// Writing a file that replaces another one whole or not at all.
#pragma once

#include <optional>
#include <string>

namespace host {

// Writes bytes to a new file beside path, makes it reach the disk, and renames it over path: a
// full disk, an unwritable folder or a crash leaves what was at path as it was. Why it failed,
// or nothing when it worked.
std::optional<std::string> writeReplacing(const std::string &path, const std::string &bytes);

} // namespace host
