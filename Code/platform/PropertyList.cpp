/*
 * Converts between QVariant trees and property lists through libplist, and reads and writes such
 * files. On the way in, readFile hands the bytes to parse, which runs checkBinary or checkXmlDepth
 * on them before libplist builds a node tree that toVariant copies into Qt values. On the way out,
 * writeFile calls serialise, where fromVariant builds the tree and libplist renders it. The checks
 * must stay ahead of the libplist calls, because they bound the depth and size of what it has to
 * build. A failure comes back as an empty result or false, with a reason in the optional error
 * string.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <memory>
#include <vector>

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr qint64 kMacEpochOffset = 978307200;

// plist_t is itself a void pointer, hence the unique_ptr<void>. plist_free releases a node with
// all its children, so only the root of a tree belongs in a PlistPtr.
struct PlistDeleter
{
    void operator()(void* p) const { if (p) plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist reads and writes reals with the C library's locale-dependent
// conversions (atof, snprintf); under a locale with a decimal comma "2.5"
// would read as 2. Each call runs with the C locale on its own thread.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        // Made on first use and kept for the life of the process, so that the scopes on all
        // threads share one locale object.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // When newlocale fails, m_previous stays null, the thread keeps its locale and the
        // destructor has nothing to restore.
        if (c)
            m_previous = uselocale(c);
    }
    ~CLocaleScope()
    {
        // For a thread without a locale of its own, uselocale has returned LC_GLOBAL_LOCALE, which
        // is not null, so that state is restored too.
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

// Nesting deeper than this is refused, before libplist (which recurses) sees it.
constexpr int kMaxDepth = 256;
// A binary property list may refer to one object from many places, and
// libplist copies the object for each reference: the copies are bounded.
constexpr quint64 kMaxExpandedObjects = 8000000;
// 256 << 20 is 268435456 bytes, or 256 MiB. Only object bodies are summed against it, not markers
// or length fields.
constexpr quint64 kMaxExpandedBytes = quint64(256) << 20;
constexpr qsizetype kMaxFileBytes = qsizetype(256) << 20;

// Returns false in every case, so that a check can store its reason and fail in one statement.
bool refuse(QString* why, const char* text)
{
    if (why)
        *why = QString::fromLatin1(text);
    return false;
}

// Most significant byte first: the bytes 01 2C give 1 * 256 + 44 = 300. n may be at most 8, or the
// first bytes would be shifted out, and the caller must know that n bytes are there.
quint64 bigEndian(const uchar* p, unsigned n)
{
    quint64 v = 0;
    for (unsigned k = 0; k < n; ++k)
        v = (v << 8) | p[k];
    return v;
}

// Checks the structure of a binary property list so that libplist is given
// only what it reads safely: the trailer, offset table and every reachable
// object lie within the bytes; references name existing objects; arrays and
// dictionaries are nested at most kMaxDepth deep and each is reached once
// (so there is no cycle); dictionary keys are strings; no string holds
// U+0000 and UTF-16 strings have whole surrogate pairs; the copies libplist
// makes of shared objects stay within bounds.
bool checkBinary(const QByteArray& bytes, QString* why)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 size = quint64(bytes.size());
    constexpr quint64 kHeader = 8;
    constexpr quint64 kTrailer = 32;
    // The size test comes first: it lets memcmp read eight bytes and keeps size - kTrailer from
    // wrapping below zero.
    if (size < kHeader + kTrailer || std::memcmp(d, "bplist00", 8) != 0)
        return refuse(why, "not a binary property list of a known version");
    // Byte 6 of the trailer is the width of an offset table entry and byte 7 that of an object
    // reference; three 8-byte numbers follow.
    const uchar* trailer = d + size - kTrailer;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const quint64 objectCount = bigEndian(trailer + 8, 8);
    const quint64 root = bigEndian(trailer + 16, 8);
    const quint64 tableStart = bigEndian(trailer + 24, 8);
    const quint64 tableEnd = size - kTrailer;
    // These widths fit bigEndian, and as none is zero, the divisions by offsetSize and refSize
    // below are defined.
    auto validWidth = [](unsigned w) { return w == 1 || w == 2 || w == 4 || w == 8; };
    if (!validWidth(offsetSize) || !validWidth(refSize))
        return refuse(why, "binary property list with a bad trailer");
    // The count is compared by division, since objectCount * offsetSize could overflow: a table of
    // 100 bytes with 2-byte entries has room for 50 objects, and a count of 51 is refused.
    if (objectCount == 0 || root >= objectCount || tableStart < kHeader || tableStart > tableEnd
        || objectCount > (tableEnd - tableStart) / offsetSize)
        return refuse(why, "binary property list with a bad offset table");

    // The index must be below objectCount; root is tested above, and references are tested before
    // they are queued.
    auto offsetOf = [&](quint64 index) { return bigEndian(d + tableStart + index * offsetSize, offsetSize); };

    // One object: its type, its item count (or length) and where its body is.
    struct Object
    {
        unsigned type = 0;
        // Bytes for data and ASCII strings, 16-bit units for UTF-16 strings, items for arrays,
        // pairs for dictionaries; for the other types just the low half of the marker.
        quint64 count = 0;
        quint64 body = 0;
        quint64 bodyBytes = 0;
    };
    // Decodes the marker at the object's offset and makes sure the body ends before the offset
    // table. Marker 0x53, for example, is type 5 with length 3, so three bytes must fit. On
    // failure only the type may have been set.
    auto readObject = [&](quint64 index, Object* o) -> bool {
        const quint64 at = offsetOf(index);
        if (at < kHeader || at >= tableStart)
            return false;
        const uchar marker = d[at];
        o->type = marker >> 4;
        const unsigned info = marker & 0x0f;
        quint64 length = info;
        quint64 body = at + 1;
        // Lengths of 15 and more follow the marker as an integer object.
        const bool sized = o->type == 0x4 || o->type == 0x5 || o->type == 0x6 || o->type == 0xA || o->type == 0xD;
        if (sized && info == 0x0f) {
            // The length has a marker of its own, 0x10 to 0x13 for 1, 2, 4 or 8 bytes. So 5F 10 14
            // starts an ASCII string of 0x14 = 20 characters, with the text three bytes after the
            // object's offset.
            if (body >= tableStart || (d[body] >> 4) != 0x1 || (d[body] & 0x0f) > 3)
                return false;
            const unsigned width = 1u << (d[body] & 0x0f);
            if (body + 1 + width > tableStart)
                return false;
            length = bigEndian(d + body + 1, width);
            body += 1 + width;
        }
        // body is at most tableStart on either path, so this cannot wrap. It may be 0, which is
        // enough for a boolean or an empty container.
        const quint64 room = tableStart - body;
        quint64 bytesNeeded = 0;
        switch (o->type) {
        case 0x0:
            if (info != 0x8 && info != 0x9)   // false, true
                return false;
            break;
        case 0x1:   // integer of 1, 2, 4, 8 or 16 bytes
            if (info > 4)
                return false;
            bytesNeeded = quint64(1) << info;
            break;
        case 0x2:   // real of 4 or 8 bytes
            if (info != 2 && info != 3)
                return false;
            bytesNeeded = quint64(1) << info;
            break;
        case 0x3:   // date
            if (info != 3)
                return false;
            bytesNeeded = 8;
            break;
        case 0x4:   // data
        case 0x5:   // ASCII string
            bytesNeeded = length;
            break;
        case 0x6:   // UTF-16 string
            // Dividing the room, not multiplying the length, keeps a huge length from overflowing;
            // once this holds, length * 2 fits.
            if (length > room / 2)
                return false;
            bytesNeeded = length * 2;
            break;
        case 0x8:   // UID
            // The low half of the marker is the byte count less one: 0x80 is a 1-byte UID, 0x83 a
            // 4-byte one, and 0x82 is refused.
            if (!validWidth(info + 1))
                return false;
            bytesNeeded = info + 1;
            break;
        case 0xA:   // array
            if (length > room / refSize)
                return false;
            bytesNeeded = length * refSize;
            break;
        case 0xD:   // dictionary: keys, then values
            // With 1-byte references, 10 bytes of room hold five pairs, so a count of 6 is
            // refused.
            if (length > room / refSize / 2)
                return false;
            bytesNeeded = length * refSize * 2;
            break;
        default:
            // An unknown type makes the whole list malformed, but only if the object can be
            // reached from the root.
            return false;
        }
        if (bytesNeeded > room)
            return false;
        o->count = length;
        o->body = body;
        o->bodyBytes = bytesNeeded;
        return true;
    };
    // Expects a string object whose body readObject has bounded. In UTF-16 the units D83D DE00
    // pass as a pair, while D83D at the end or DE00 alone fails.
    auto stringIsSound = [&](const Object& o) {
        const uchar* p = d + o.body;
        if (o.type == 0x5)
            return std::memchr(p, 0, o.bodyBytes) == nullptr;
        for (quint64 k = 0; k < o.count; ++k) {
            const unsigned unit = unsigned(p[2 * k]) << 8 | p[2 * k + 1];
            if (unit == 0)
                return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (k + 1 >= o.count)
                    return false;
                const unsigned low = unsigned(p[2 * k + 2]) << 8 | p[2 * k + 3];
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                // Steps over the low half just tested; the next turn would otherwise take it for
                // an unpaired one.
                ++k;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return false;
            }
        }
        return true;
    };

    // References still to be visited. The walk uses this list as its stack instead of recursing,
    // so deep input cannot exhaust the call stack here.
    struct Pending
    {
        quint64 index;
        int depth;
        bool key;
    };
    std::vector<Pending> pending{{root, 1, false}};
    // One flag per object index. objectCount has been held to what the offset table can contain,
    // so this allocation stays in proportion to the input.
    std::vector<bool> containerSeen(objectCount, false);
    quint64 expandedObjects = 0;
    quint64 expandedBytes = 0;
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        Object o;
        if (!readObject(item.index, &o))
            return refuse(why, "binary property list with a malformed object");
        // Both totals count visits, not distinct objects: a 100-byte string reached through 1000
        // references adds 1000 objects and 100000 bytes.
        if (++expandedObjects > kMaxExpandedObjects)
            return refuse(why, "binary property list with too many objects");
        expandedBytes += o.bodyBytes;
        if (expandedBytes > kMaxExpandedBytes)
            return refuse(why, "binary property list too large when read");
        if (item.key && o.type != 0x5 && o.type != 0x6)
            return refuse(why, "binary property list with a key that is not a string");
        if ((o.type == 0x5 || o.type == 0x6) && !stringIsSound(o))
            return refuse(why, "binary property list with a malformed string");
        if (o.type != 0xA && o.type != 0xD)
            continue;
        // The root has depth 1, so containers are accepted down to depth 255 and plain values down
        // to 256.
        if (item.depth >= kMaxDepth)
            return refuse(why, "binary property list nested too deeply");
        // Besides ending cycles, this stops sharing from multiplying: 30 arrays that each name the
        // next one twice would otherwise take over a billion visits. Even an empty array named
        // from two places is refused.
        if (containerSeen[item.index])
            return refuse(why, "binary property list with a shared or circular container");
        containerSeen[item.index] = true;
        const quint64 refs = o.type == 0xD ? o.count * 2 : o.count;
        for (quint64 k = 0; k < refs; ++k) {
            const quint64 ref = bigEndian(d + o.body + k * refSize, refSize);
            if (ref >= objectCount)
                return refuse(why, "binary property list with a reference out of range");
            // The first half of a dictionary's references are its keys: with three pairs, k = 0 to
            // 2 are keys and 3 to 5 values.
            pending.push_back({ref, item.depth + 1, o.type == 0xD && k < o.count});
        }
    }
    return true;
}

// Skips past `end` from `from`; the size of `text` when it is missing.
qsizetype skipPast(const QByteArray& text, qsizetype from, const char* end)
{
    // With the end missing, the size of the text makes the caller's next search for '<' fail,
    // which ends its loop.
    const qsizetype at = text.indexOf(end, from);
    return at < 0 ? text.size() : at + qsizetype(std::strlen(end));
}

// `at` must lie between 0 and the size of the text. A prefix that would run past the end is no
// match, so callers need no length test.
bool startsAt(const QByteArray& text, qsizetype at, const char* prefix)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    return text.size() - at >= n && std::memcmp(text.constData() + at, prefix, size_t(n)) == 0;
}

// A name matches only when a delimiter follows it, so <dict> and <dict/> match "dict" but
// <dictionary> does not. A name that ends the text counts as delimited.
bool tagIs(const QByteArray& text, qsizetype at, const char* name)
{
    const qsizetype n = qsizetype(std::strlen(name));
    if (!startsAt(text, at, name))
        return false;
    const char next = at + n < text.size() ? text.at(at + n) : '>';
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

// Checks the nesting of arrays and dictionaries in an XML property list
// without parsing it, so that no recursive reader or destructor sees more
// than kMaxDepth levels.
bool checkXmlDepth(const QByteArray& text, QString* why)
{
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while ((i = text.indexOf('<', i)) >= 0) {
        // Comments and CDATA sections must be tried before the general '!' branch, which would
        // stop at the first '>' inside them and then count tags that are only text.
        if (startsAt(text, i, "<!--")) {
            i = skipPast(text, i + 4, "-->");
        } else if (startsAt(text, i, "<![CDATA[")) {
            i = skipPast(text, i + 9, "]]>");
        } else if (i + 1 < n && (text.at(i + 1) == '?' || text.at(i + 1) == '!')) {
            i = skipPast(text, i + 2, ">");
        } else if (i + 1 < n && text.at(i + 1) == '/') {
            // A closing tag with nothing open leaves the depth at 0; a negative count would let
            // later tags nest beyond the limit.
            if (tagIs(text, i + 2, "array") || tagIs(text, i + 2, "dict"))
                depth = std::max(0, depth - 1);
            i = skipPast(text, i + 2, ">");
        } else {
            const bool container = tagIs(text, i + 1, "array") || tagIs(text, i + 1, "dict");
            const qsizetype close = text.indexOf('>', i + 1);
            // An unfinished last tag opens no level; whether such text is acceptable is left to
            // libplist.
            if (close < 0)
                break;
            // An empty container written as <array/> adds no level. The 257th open level is
            // refused.
            if (container && text.at(close - 1) != '/' && ++depth > kMaxDepth)
                return refuse(why, "property list nested too deeply");
            i = close + 1;
        }
    }
    return true;
}

// Copies a node and, by recursion, all below it; the nodes stay owned by the tree. `ok` must come
// in true and is only ever cleared: one failing node stops the loops above it, and the caller
// discards the partial result. The root has depth 0.
QVariant toVariant(plist_t node, int depth, bool& ok)
{
    if (!node || depth > kMaxDepth) {
        ok = false;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(bool(b));
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return QVariant(qint64(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        // p points into the node and is gone when the tree is freed; fromUtf8 makes a copy.
        const char* p = plist_get_string_ptr(node, &len);
        return QVariant(QString::fromUtf8(p, qsizetype(len)));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        return QVariant(QByteArray(p, qsizetype(len)));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Widened to 64 bits first, as the sum can exceed 32 bits. A sec of 0 gives 978307200000
        // ms, the start of 2001 in UTC; fractions of a millisecond are dropped.
        const qint64 ms = (qint64(sec) + kMacEpochOffset) * 1000 + usec / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        // A UID becomes a plain integer, so a value that is read and serialised again is written
        // as an integer.
        return QVariant(qint64(u));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        plist_t item = nullptr;
        do {
            item = nullptr;
            plist_array_next_item(node, it, &item);
            if (item)
                list.append(toVariant(item, depth + 1, ok));
        } while (item && ok);
        // The iterator is the caller's to free, while the items belong to the array.
        free(it);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                free(key);
                break;
            }
            // QVariantMap sorts by key, so the file's order is lost, and a later entry with the
            // same key replaces the earlier one.
            map.insert(QString::fromUtf8(key), toVariant(val, depth + 1, ok));
            free(key);
            if (!ok)
                break;
        }
        free(it);
        return map;
    }
    default:
        // One node of another type fails the whole conversion, so that no value goes missing
        // unnoticed.
        ok = false;
        return {};
    }
}

// Returns a node the caller owns, or null. When a value deep in the tree fails, each level frees
// what it has built so far and passes the null up.
plist_t fromVariant(const QVariant& v, int depth, QString* error)
{
    if (depth > kMaxDepth) {
        if (error) *error = QStringLiteral("nesting too deep");
        return nullptr;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        // A negative number is handed over as its 64-bit pattern: -1 becomes 18446744073709551615,
        // which the cast in toVariant turns back into -1.
        return plist_new_uint(uint64_t(v.toLongLong()));
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        // NaN and the infinities are stored as 0.0.
        return plist_new_real(std::isfinite(d) ? d : 0.0);
    }
    case QMetaType::QString: {
        const QByteArray u = v.toString().toUtf8();
        return plist_new_string(u.constData());
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kMacEpochOffset * 1000;
        qint64 sec = ms / 1000;
        qint64 rem = ms % 1000;
        // Division rounds toward zero, so moments before 2001 need this to keep the microseconds
        // from going negative: -1500 ms splits into -1 s and -500 ms and becomes -2 s and 500 ms.
        if (rem < 0) { rem += 1000; --sec; }
        return plist_new_date(int32_t(sec), int32_t(rem * 1000));
    }
    // toList turns a QStringList into a list of QString variants, so both types share this path
    // and both read back as a QVariantList.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t arr = plist_new_array();
        for (const QVariant& item : v.toList()) {
            plist_t child = fromVariant(item, depth + 1, error);
            if (!child) { plist_free(arr); return nullptr; }
            // The array owns the child from here on, so freeing arr after a later failure releases
            // it too.
            plist_array_append_item(arr, child);
        }
        return arr;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            plist_t child = fromVariant(it.value(), depth + 1, error);
            if (!child) { plist_free(dict); return nullptr; }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    default:
        // An invalid QVariant lands here as well, so a list or map that holds one cannot be
        // serialised.
        if (error) *error = QStringLiteral("unsupported value type %1").arg(QString::fromLatin1(v.typeName()));
        return nullptr;
    }
}

} // namespace

// `error` is written on failure but not cleared on success, so callers must judge by the returned
// QVariant.
QVariant PropertyList::parse(const QByteArray& bytes, QString* error)
{
    // libplist is given 32-bit lengths below, and this bound keeps those casts exact for callers
    // that do not come through readFile with its lower limit.
    if (bytes.isEmpty() || bytes.size() > 0x7fffffff) {
        if (error) *error = QStringLiteral("empty or oversized property list");
        return {};
    }
    // libplist trusts its input: a malformed binary list can make it abort or
    // overflow the stack, so the structure is checked first.
    const bool binary = bytes.startsWith("bplist");
    // Bytes that start with "bplist" but name another version also go to checkBinary, which
    // refuses them, and so never reach the XML reader.
    if (binary ? !checkBinary(bytes, error) : !checkXmlDepth(bytes, error))
        return {};
    CLocaleScope cLocale;
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    else
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    PlistPtr holder(root);
    if (!root) {
        if (error) *error = QStringLiteral("not a valid property list");
        return {};
    }
    bool ok = true;
    QVariant out = toVariant(root, 0, ok);
    if (!ok) {
        if (error) *error = QStringLiteral("property list holds an unsupported value");
        return {};
    }
    return out;
}

QByteArray PropertyList::serialise(const QVariant& value, Format format, QString* error)
{
    PlistPtr root(fromVariant(value, 0, error));
    if (!root)
        return {};
    CLocaleScope cLocale;
    char* out = nullptr;
    uint32_t len = 0;
    QByteArray bytes;
    if (format == Format::Xml) {
        plist_to_xml(static_cast<plist_t>(root.get()), &out, &len);
        if (out) bytes = QByteArray(out, qsizetype(len));
        plist_to_xml_free(out);
    } else {
        plist_to_bin(static_cast<plist_t>(root.get()), &out, &len);
        if (out) bytes = QByteArray(out, qsizetype(len));
        plist_to_bin_free(out);
    }
    // Neither format renders a value as zero bytes, so an empty array can stand for failure;
    // writeFile relies on that.
    if (bytes.isEmpty() && error)
        *error = QStringLiteral("serialisation failed");
    return bytes;
}

QVariant PropertyList::readFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.exists()) {
        if (error) *error = QStringLiteral("missing");
        return {};
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return {};
    }
    // A first refusal by the reported size; the loop below applies the limit again to sources that
    // tell no size or are still growing.
    if (f.size() > kMaxFileBytes) {
        if (error) *error = QStringLiteral("file too large for a property list");
        return {};
    }
    // The buffer grows with what the file holds, never to the limit at once:
    // a regular file is read to its size (and one byte more, so that a file
    // that grew since is seen); a pipe or a device, which tells no size, in
    // pieces. Either way no more than the limit is taken in.
    QByteArray bytes;
    // A file of 5000 bytes is asked for 5001: the first read brings 5000, the next brings none and
    // ends the loop.
    qint64 want = f.isSequential() || f.size() == 0 ? qint64(64) << 10 : f.size() + 1;
    while (bytes.size() <= kMaxFileBytes) {
        want = std::min<qint64>(want, kMaxFileBytes + 1 - bytes.size());
        const qsizetype before = bytes.size();
        bytes.resize(before + qsizetype(want));
        const qint64 got = f.read(bytes.data() + before, want);
        // Cuts the buffer back to what arrived; a result of -1 counts as nothing.
        bytes.resize(before + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            break;
        // Asking for as much as is already held doubles the buffer when reads are filled: 64 KiB,
        // then 128, 256 and so on.
        want = std::max<qint64>(want, bytes.size());
    }
    if (bytes.size() > kMaxFileBytes) {
        if (error) *error = QStringLiteral("file too large for a property list");
        return {};
    }
    return parse(bytes, error);
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, Format format,
                             bool ownerOnly, QString* error)
{
    // Serialised before the file is opened, so a value that cannot be written leaves the disk
    // untouched.
    const QByteArray bytes = serialise(value, format, error);
    if (bytes.isEmpty())
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // Comes before the write, so that the contents do not arrive under the default mode first.
    if (ownerOnly)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write skips the commit. Without a commit QSaveFile discards its temporary file, and
    // what was at `path` stays as it was.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}
