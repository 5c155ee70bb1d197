// Custom icons handed over by plug-ins, by id from 1.
#pragma once

#include <QImage>
#include <map>

namespace host {

class Face;

class Icons {
public:
    explicit Icons(Face &face) : face_(face) {}

    // The new icon's id, 0 when the bytes are no image of that format.
    int load(const void *data, unsigned int size, const char *format);
    void free(int id);
    const QImage *find(int id) const;

private:
    Face &face_;
    std::map<int, QImage> icons_;
    int next_ = 1;
};

} // namespace host
