/*
 * Runs one chain of steps, create, set mode, write, sync, close and rename, in which the first
 * failure decides the returned text. Until the rename succeeds only the temporary file has been
 * touched, and a failed run removes it.
 */
#include "host/ui/replacing_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

std::string reason() {
    return std::strerror(errno);
}

bool writeAll(int fd, const std::string &bytes) {
    for (size_t done = 0; done < bytes.size();) {
        // A write may take only part of the bytes, so the loop goes on from done; an interrupted
        // call is repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::optional<std::string> writeReplacing(const std::string &path, const std::string &bytes) {
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return reason();
    // The replacement keeps the permissions of the file it replaces.
    struct stat old {};
    // mkstemp creates the file for its owner alone, so the mode has to be set; fchmod ignores the
    // umask, which makes 0644 exact for a new file.
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // The text is taken before close and unlink, which may overwrite errno.
    std::string why = written ? std::string() : reason();
    if (::close(fd) != 0 && written) {
        written = false;
        why = reason();
    }
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        why = reason();
    }
    if (!written) {
        ::unlink(temp.c_str());
        return why;
    }
    return std::nullopt;
}

} // namespace host
