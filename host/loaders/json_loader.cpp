// A database described in JSON: segments with hex bytes or a range of a file, items, comments,
// names.
#include "host/loaders/json_values.hpp"
#include "host/loaders/loaders.hpp"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace host {

namespace {

// Turns one parsed description into a LoadedImage, filling image_ as it goes and throwing at the
// first mistake, so a partly read image never reaches the caller. The segments come first because
// items, comments and names are checked against them. Helpers take a "where" text such as
// "segments[2]" that leads the error message to the faulty entry. An object serves a single load,
// since the result is moved out of it.
class JsonDescription {
public:
    explicit JsonDescription(const std::string &path) : path_(path) {}

    LoadedImage load(const FileBytes &file) {
        // The length is handed to QByteArray as an int below; a larger file would not survive that
        // cast.
        if (file.size() > size_t(INT32_MAX))
            fail("", "the description is too large");
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(
            QByteArray(reinterpret_cast<const char *>(file.data()), int(file.size())), &error);
        if (error.error != QJsonParseError::NoError)
            fail("", "malformed JSON at offset " + std::to_string(error.offset) + ": " +
                         error.errorString().toStdString());
        if (!document.isObject())
            fail("", "the description must be a JSON object");
        QJsonObject root = document.object();

        image_.format = "JSON";
        readArch(root);
        QJsonValue segments = root.value("segments");
        if (!segments.isArray())
            fail("", "\"segments\" must be an array");
        const QJsonArray list = segments.toArray();
        for (int i = 0; i < list.size(); ++i)
            readSegment(list.at(i), "segments[" + std::to_string(i) + "]");
        // Must precede the lists: once no segments overlap, an address lies in at most one of them
        // and segmentAt has a single possible answer.
        checkOverlaps();
        readList(root, "items", &JsonDescription::readItem);
        readList(root, "comments", &JsonDescription::readComment);
        readList(root, "names", &JsonDescription::readName);
        return std::move(image_);
    }

private:
    [[noreturn]] void fail(const std::string &where, const std::string &text) const {
        throw LoadError(path_ + ": " + (where.empty() ? "" : where + ": ") + text);
    }

    void readArch(const QJsonObject &root) {
        static const std::pair<const char *, Arch> names[] = {
            {"x86", Arch::X86},     {"x86_64", Arch::X86_64}, {"arm", Arch::Arm},
            {"thumb", Arch::Thumb}, {"arm64", Arch::Arm64},
        };
        QJsonValue arch = root.value("arch");
        if (!arch.isUndefined()) {
            std::string text = arch.toString().toStdString();
            auto known =
                std::find_if(std::begin(names), std::end(names), [&](auto &n) { return text == n.first; });
            // A value that is not a string converts to empty text, which matches no entry either;
            // the search result is dereferenced only after this test.
            if (!arch.isString() || known == std::end(names))
                fail("", "\"arch\" must be one of x86, x86_64, arm, thumb, arm64");
            image_.arch = known->second;
        }
        QJsonValue analyse = root.value("analyse");
        if (!analyse.isUndefined() && !analyse.isBool())
            fail("", "\"analyse\" must be true or false");
        // When the key is missing, the analysis runs only if an architecture was named.
        image_.analyse = analyse.toBool(image_.arch != Arch::Unknown);
    }

    // Also reads sizes and file offsets, which take the same number or "0x..." forms. A missing
    // key goes through the same conversion as a present one, so callers with a default test
    // contains() first.
    uint64_t address(const QJsonObject &object, const char *key, const std::string &where) const {
        auto value = jsonAddress(object.value(key));
        if (!value)
            fail(where, std::string("\"") + key + "\" must be a number or a \"0x...\" string");
        return *value;
    }

    // A missing key reads as empty text, while a key of another type, null included, is an error.
    // Callers that require the text have to check for it themselves.
    std::string text(const QJsonObject &object, const char *key, const std::string &where) const {
        QJsonValue value = object.value(key);
        if (value.isUndefined())
            return {};
        if (!value.isString())
            fail(where, std::string("\"") + key + "\" must be a string");
        return value.toString().toStdString();
    }

    QJsonObject object(const QJsonValue &value, const std::string &where) const {
        if (!value.isObject())
            fail(where, "must be an object");
        return value.toObject();
    }

    void readSegment(const QJsonValue &value, const std::string &where) {
        QJsonObject json = object(value, where);
        LoadedSegment segment;
        segment.name = text(json, "name", where);
        segment.cls = text(json, "class", where);
        auto type = jsonSegmentType(json.value("type"));
        if (!type)
            fail(where, "\"type\" must be a number 0..255 or a name like \"SEG_CODE\"");
        segment.type = *type;
        segment.start = address(json, "start", where);
        segment.end = address(json, "end", where);
        if (segment.end < segment.start)
            fail(where, "\"end\" is below \"start\"");
        // The end is exclusive: 0x1000 to 0x1010 is 16 bytes. Equal start and end pass the check
        // above and give an empty segment.
        uint64_t length = segment.end - segment.start;

        bool hasBytes = json.contains("bytes"), hasFile = json.contains("file");
        if (hasBytes && hasFile)
            fail(where, "give either \"bytes\" or \"file\", not both");
        if (hasBytes) {
            QJsonValue bytes = json.value("bytes");
            auto parsed = bytes.isString() ? parseHexBytes(bytes.toString().toStdString()) : std::nullopt;
            if (!parsed)
                fail(where, "\"bytes\" must be a string of hex byte pairs");
            segment.bytes = std::move(*parsed);
        } else if (hasFile) {
            segment.file = fileRange(object(json.value("file"), where + ": \"file\""), length, where);
        }
        // Fewer bytes than the length are accepted. A segment with a file range has no bytes here;
        // fileRange has already held its size to the length.
        if (segment.bytes.size() > length)
            fail(where, std::to_string(segment.bytes.size()) + " bytes do not fit the segment's " +
                            std::to_string(length));
        image_.segments.push_back(std::move(segment));
    }

    // Resolves the path and checks the range without reading its bytes. A relative path is taken
    // from the description's own folder: "/a/b/db.json" with "x.bin" gives "/a/b/x.bin". If the
    // description's path has no slash, rfind returns npos, adding 1 wraps it to 0, and the name is
    // used unchanged.
    FileRange fileRange(const QJsonObject &file, uint64_t length, const std::string &where) {
        std::string name = text(file, "path", where + ": \"file\"");
        if (name.empty())
            fail(where, "\"file\" needs a \"path\"");
        uint64_t offset = file.contains("offset") ? address(file, "offset", where + ": \"file\"") : 0;
        std::optional<uint64_t> size;
        if (file.contains("size")) {
            size = address(file, "size", where + ": \"file\"");
            if (*size > length)
                fail(where, "\"file\" size " + std::to_string(*size) + " exceeds the segment's " +
                                std::to_string(length) + " bytes");
        }
        // The bytes of the paths as they are: a folder name need not be UTF-8.
        std::string full = name[0] == '/' ? name : path_.substr(0, path_.rfind('/') + 1) + name;
        // The error is caught and thrown again through fail so that it also names the description
        // and the segment at fault.
        try {
            // Without an explicit size the range takes what the file holds from the offset, capped
            // at the segment's length.
            FileRange range = checkFileRange(full, offset, size, length);
            image_.readFiles.push_back(full);
            return range;
        } catch (const LoadError &error) {
            fail(where, error.what());
        }
    }

    // Sorts indices instead of the segments, so that their order in the image stays as written and
    // errors can quote positions from the description. Comparing neighbours is enough: while no
    // pair overlaps, each segment ends no later than the next one starts, so an overlap with an
    // earlier segment would already have shown up.
    void checkOverlaps() const {
        std::vector<size_t> order(image_.segments.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const auto &s = image_.segments;
        // Ties on start go by end, which puts an empty segment before a longer one at the same
        // address; 0x10..0x10 followed by 0x10..0x20 therefore passes.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return s[a].start != s[b].start ? s[a].start < s[b].start : s[a].end < s[b].end;
        });
        // An empty segment overlaps nothing unless it lies strictly inside another one.
        for (size_t i = 1; i < order.size(); ++i) {
            const LoadedSegment &previous = s[order[i - 1]], &next = s[order[i]];
            bool overlap =
                next.start < previous.end && (next.start != next.end || next.start > previous.start);
            if (overlap)
                fail("", "segments[" + std::to_string(std::min(order[i - 1], order[i])) + "] and segments[" +
                             std::to_string(std::max(order[i - 1], order[i])) + "] overlap");
        }
    }

    // Returns null when no segment holds the address. The end is exclusive, so an empty segment
    // holds none. The pointer goes into image_.segments and stays valid because nothing is added
    // there once the lists are being read.
    const LoadedSegment *segmentAt(uint64_t ea) const {
        for (const LoadedSegment &segment : image_.segments)
            if (segment.start <= ea && ea < segment.end)
                return &segment;
        return nullptr;
    }

    // Shared by the three optional lists: a missing key means no entries, but a null or any other
    // value that is not an array is refused. Each entry must be an object and is passed to readOne
    // with its position, such as "items[3]".
    void readList(const QJsonObject &root, const char *key,
                  void (JsonDescription::*readOne)(const QJsonObject &, const std::string &)) {
        QJsonValue list = root.value(key);
        if (list.isUndefined())
            return;
        if (!list.isArray())
            fail("", std::string("\"") + key + "\" must be an array");
        const QJsonArray entries = list.toArray();
        for (int i = 0; i < entries.size(); ++i) {
            std::string where = std::string(key) + "[" + std::to_string(i) + "]";
            (this->*readOne)(object(entries.at(i), where), where);
        }
    }

    void readItem(const QJsonObject &json, const std::string &where) {
        LoadedItem item;
        item.ea = address(json, "ea", where);
        item.size = json.contains("size") ? address(json, "size", where) : 1;
        std::string kind = text(json, "kind", where);
        if (kind == "code")
            item.kind = ItemKind::Code;
        else if (kind == "data" || kind.empty())
            item.kind = ItemKind::Data;
        else
            fail(where, "\"kind\" must be \"code\" or \"data\"");
        const LoadedSegment *segment = segmentAt(item.ea);
        // The null test has to come before the segment is used. Comparing with the room left
        // avoids computing ea + size, which could wrap for a huge size; since ea is below end, the
        // subtraction cannot. In a segment ending at 0x1010, an item at 0x100c may have at most 4
        // bytes.
        if (item.size == 0 || !segment || item.size > segment->end - item.ea)
            fail(where, "the item must have a size of at least 1 and lie inside one segment");
        image_.items.push_back(item);
    }

    void readComment(const QJsonObject &json, const std::string &where) {
        LoadedComment comment;
        comment.ea = address(json, "ea", where);
        if (!segmentAt(comment.ea))
            fail(where, "the address lies in no segment");
        // The text helper would let a missing key through as empty, so its presence is checked
        // here. An empty string is still accepted as a comment.
        if (!json.value("text").isString())
            fail(where, "\"text\" must be a string");
        comment.text = text(json, "text", where);
        QJsonValue repeatable = json.value("repeatable");
        if (!repeatable.isUndefined() && !repeatable.isBool())
            fail(where, "\"repeatable\" must be true or false");
        comment.repeatable = repeatable.toBool(false);
        image_.comments.push_back(std::move(comment));
    }

    void readName(const QJsonObject &json, const std::string &where) {
        LoadedName name;
        name.ea = address(json, "ea", where);
        if (!segmentAt(name.ea))
            fail(where, "the address lies in no segment");
        // Unlike a comment's text, a name may not be empty. Several names for one address are all
        // passed on in the order given.
        if (!json.value("name").isString() || json.value("name").toString().isEmpty())
            fail(where, "\"name\" must be a text that is not empty");
        name.name = text(json, "name", where);
        image_.names.push_back(std::move(name));
    }

    std::string path_;
    LoadedImage image_;
};

} // namespace

LoadedImage loadJson(const std::string &path, const FileBytes &file) {
    return JsonDescription(path).load(file);
}

} // namespace host
