// Where the tests find the build's programs and the repository's fixtures, scratch space, and a few
// helpers for the text and files a test reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

std::string sourceDir();               // the repository
std::string buildDir();                // the build tree
std::string binDir();                  // build/bin: the hosts
std::string pluginDir();               // build/bin/plugins
std::string hostPath(int addressBits); // build/bin/quarry-host or quarry-host32
// A plug-in folder in dir/plugins with copies of the build's plug-ins whose default rules file
// holds rules; returns the folder.
std::string pluginsWithRules(const std::string &dir, const std::string &rules);

// A new empty folder, removed when the test program ends.
std::string makeTempDir();
// Writes text (or bytes) to path, creating folders; returns path.
std::string writeFile(const std::string &path, const std::string &content);
std::string readFile(const std::string &path);

// Splits text into lines (without their line feeds).
std::vector<std::string> splitLines(const std::string &text);
// How often what occurs in text, without overlaps.
size_t countOf(const std::string &text, const std::string &what);
// Bytes of the file at path, 0 when there is none.
uint64_t fileSize(const std::string &path);

} // namespace testing_support
