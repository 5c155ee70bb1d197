#include "host/ui/input_kind.hpp"

#include "host/kernel/store.hpp"

#include <QFile>
#include <cctype>
#include <cstring>

namespace host {

namespace {

constexpr qint64 kHeadBytes = 4096;

bool startsWith(const QByteArray &head, const char *magic, int length) {
    return head.size() >= length && std::memcmp(head.constData(), magic, size_t(length)) == 0;
}

uint32_t le32(const QByteArray &b, int at) {
    auto u = [&](int i) { return uint32_t(uint8_t(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

// The same signatures the loaders recognise.
bool isExecutable(QFile &file, const QByteArray &head) {
    if (startsWith(head,
                   "\x7f"
                   "ELF",
                   4))
        return true;
    static const char *const machO[] = {"\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf", "\xce\xfa\xed\xfe",
                                        "\xcf\xfa\xed\xfe"};
    for (const char *magic : machO)
        if (startsWith(head, magic, 4))
            return true;
    if (startsWith(head, "\xca\xfe\xba\xbe", 4) && head.size() >= 8) {
        uint32_t count = uint32_t(uint8_t(head[4])) << 24 | uint32_t(uint8_t(head[5])) << 16 |
                         uint32_t(uint8_t(head[6])) << 8 | uint8_t(head[7]);
        return count >= 1 && count <= 32; // a fat file, not a Java class
    }
    if (startsWith(head, "MZ", 2) && head.size() >= 0x40) {
        uint32_t peOffset = le32(head, 0x3c);
        return file.seek(peOffset) && file.read(4) == QByteArray("PE\0\0", 4);
    }
    return false;
}

bool isJson(const std::string &path, const QByteArray &head) {
    if (QString::fromStdString(path).endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return true;
    for (char ch : head)
        if (!std::isspace(uint8_t(ch)))
            return ch == '{';
    return false;
}

} // namespace

bool loadsAsRaw(const std::string &path) {
    if (Store::looksLikeDatabase(path))
        return false;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false; // opening it tells the user why not
    QByteArray head = file.read(kHeadBytes);
    return !isExecutable(file, head) && !isJson(path, head);
}

} // namespace host
