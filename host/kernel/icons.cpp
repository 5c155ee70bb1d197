/*
 * Decodes PNG bytes into images kept by id, and tells the face of each one added or removed.
 */
#include "host/kernel/icons.hpp"

#include "host/kernel/face.hpp"

#include <strings.h>

namespace host {

int Icons::load(const void *data, unsigned int size, const char *format) {
    if (!data || !format || strcasecmp(format, "png") != 0)
        return 0;
    QImage image;
    if (!image.loadFromData(static_cast<const uchar *>(data), int(size), "PNG"))
        return 0;
    // Taken only after decoding succeeds, so a failed load uses up no id; freed ids are not handed
    // out again.
    int id = next_++;
    face_.iconAdded(id, icons_.emplace(id, std::move(image)).first->second);
    return id;
}

void Icons::free(int id) {
    if (icons_.erase(id))
        face_.iconRemoved(id);
}

const QImage *Icons::find(int id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : &it->second;
}

} // namespace host
