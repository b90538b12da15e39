/*
 * Judges entry names and reads them as raw bytes from a zip's central directory. The directory is
 * located from the end of the file, loaded whole and walked header by header. Offsets and lengths
 * found in the file are held against its size or the bytes left before anything is read through
 * them, and an inconsistency gives no list at all rather than a partial one. The name test works
 * on decoded text and touches no file.
 */
#include "core/zip/entry_names.h"

#include <QFile>
#include <QStringList>
#include <cstring>

namespace {

// Only the text before the first dot counts, trimmed and in upper case: "nul.tar.gz" gives NUL and
// "con .txt" gives CON, and both are refused.
bool is_device_name(const QString& part) {
    // Windows opens the device for these names, with any extension.
    const QString stem = part.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList devices = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                        QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                        QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(stem)) return true;
    // Exactly four characters: "COM1" is a device, while "COM10" and "COMA" are ordinary names.
    return stem.size() == 4 &&
           (stem.startsWith(QStringLiteral("COM")) || stem.startsWith(QStringLiteral("LPT"))) &&
           stem[3] >= u'0' && stem[3] <= u'9';
}

bool is_safe_part(const QString& part) {
    // The empty part covers a leading '/' as well as "a//b".
    if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..")) return false;
    if (part.endsWith(u'.') || part.endsWith(u' ')) return false;
    for (const QChar c : part) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
        if (QStringLiteral("\\:<>\"|?*").contains(c)) return false;
    }
    return !is_device_name(part);
}

// Little-endian, one byte at a time, so p needs no alignment. The casts keep bytes above 0x7f from
// being sign-extended: 0x50 0x4b gives 0x4b50.
quint16 u16(const char* p) {
    return static_cast<quint16>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
quint32 u32(const char* p) { return u16(p) | static_cast<quint32>(u16(p + 2)) << 16; }
quint64 u64(const char* p) { return u32(p) | static_cast<quint64>(u32(p + 4)) << 32; }

// Gives empty or short bytes on failure, so callers compare the size they got. The range test
// subtracts, because offset + length could overflow.
QByteArray read_at(QFile& file, qint64 offset, qint64 length) {
    if (offset < 0 || length < 0 || offset > file.size() || length > file.size() - offset ||
        !file.seek(offset))
        return {};
    return file.read(length);
}

// The offset and length of the central directory, from the end records.
struct Directory {
    quint64 offset = 0;
    quint64 length = 0;
    quint64 entries = 0;
};

std::optional<Directory> find_directory(QFile& file) {
    constexpr qint64 END_RECORD = 22;
    // The comment's length is a 16-bit field, so the end record starts within the last 22 + 65535
    // = 65557 bytes. For a file under 22 bytes the loop below does not run.
    const qint64 tail_length = qMin<qint64>(file.size(), END_RECORD + 0xffff);
    const qint64 tail_start = file.size() - tail_length;
    const QByteArray tail = read_at(file, tail_start, tail_length);
    if (tail.size() != tail_length) return std::nullopt;
    // The end record is the last one whose comment reaches exactly to the end.
    for (qint64 at = tail_length - END_RECORD; at >= 0; --at) {
        const char* record = tail.constData() + at;
        // The signature may also occur by chance inside a comment, hence the length test. In a zip
        // without a comment the first position tried already fits.
        if (u32(record) != 0x06054b50 || at + END_RECORD + u16(record + 20) != tail_length) continue;
        Directory directory{u32(record + 16), u32(record + 12), u16(record + 10)};
        // A field with all bits set says that its real value stands in the Zip64 record; one such
        // field is enough to go there.
        if (directory.offset != 0xffffffff && directory.length != 0xffffffff && directory.entries != 0xffff)
            return directory;
        // Zip64: the locator just before the end record points at the larger record.
        const QByteArray locator = read_at(file, tail_start + at - 20, 20);
        if (locator.size() != 20 || u32(locator.constData()) != 0x07064b50) return std::nullopt;
        const quint64 record64_at = u64(locator.constData() + 8);
        // Compared while still unsigned: a huge value would turn negative in the cast below.
        if (record64_at > static_cast<quint64>(file.size())) return std::nullopt;
        const QByteArray record64 = read_at(file, static_cast<qint64>(record64_at), 56);
        if (record64.size() != 56 || u32(record64.constData()) != 0x06064b50) return std::nullopt;
        // The record stores entries, length and offset in this order, the reverse of the struct.
        // Their ranges are checked in stored_entry_names.
        return Directory{u64(record64.constData() + 48), u64(record64.constData() + 40),
                         u64(record64.constData() + 32)};
    }
    return std::nullopt;
}

}  // namespace

bool is_safe_entry_name(const QString& name) {
    // "a/b/" splits into "a", "b" and an empty part, which is dropped. An empty name and "/" each
    // still leave one empty part and are refused.
    QStringList parts = name.split(u'/');
    // A folder's entry ends in '/'.
    if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
    for (const QString& part : parts)
        if (!is_safe_part(part)) return false;
    return true;
}

QString shown_entry_name(const QByteArray& utf8_name) {
    QString shown;
    for (const QChar c : QString::fromUtf8(utf8_name)) {
        if (c.unicode() == 0)
            shown += QStringLiteral("\\0");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

std::optional<std::vector<QByteArray>> stored_entry_names(const QString& zip_path) {
    QFile file(zip_path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<Directory> directory = find_directory(file);
    // A directory entry takes at least 46 bytes; a count beyond that is a lie.
    if (!directory || directory->length > static_cast<quint64>(file.size()) ||
        directory->entries > directory->length / 46)
        return std::nullopt;
    const QByteArray bytes =
        read_at(file, static_cast<qint64>(directory->offset), static_cast<qint64>(directory->length));
    // A short read, or an offset outside the file, shows up here as a wrong size.
    if (static_cast<quint64>(bytes.size()) != directory->length) return std::nullopt;

    std::vector<QByteArray> names;
    // The check above bounds this reservation to one name per 46 bytes of directory.
    names.reserve(directory->entries);
    qint64 at = 0;
    for (quint64 i = 0; i < directory->entries; ++i) {
        if (bytes.size() - at < 46 || u32(bytes.constData() + at) != 0x02014b50) return std::nullopt;
        const char* header = bytes.constData() + at;
        const qint64 name_length = u16(header + 28);
        // The fixed 46 bytes, then name, extra field and comment: a 12-byte name with neither of
        // the others takes 58. The whole length must be present before the name is copied and `at`
        // moves on.
        const qint64 length = 46 + name_length + u16(header + 30) + u16(header + 32);
        if (bytes.size() - at < length) return std::nullopt;
        names.push_back(bytes.mid(at + 46, name_length));
        at += length;
    }
    return names;
}
