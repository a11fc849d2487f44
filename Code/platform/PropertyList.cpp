#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <clocale>
#include <cmath>
#include <locale.h>
#include <memory>

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr qint64 kMacEpochOffset = 978307200;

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
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (c)
            m_previous = uselocale(c);
    }
    ~CLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

QVariant toVariant(plist_t node, int depth, bool& ok)
{
    if (!node || depth > 256) {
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
        const qint64 ms = (qint64(sec) + kMacEpochOffset) * 1000 + usec / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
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
            map.insert(QString::fromUtf8(key), toVariant(val, depth + 1, ok));
            free(key);
            if (!ok)
                break;
        }
        free(it);
        return map;
    }
    default:
        ok = false;
        return {};
    }
}

plist_t fromVariant(const QVariant& v, int depth, QString* error)
{
    if (depth > 256) {
        if (error) *error = QStringLiteral("nesting too deep");
        return nullptr;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        return plist_new_uint(uint64_t(v.toLongLong()));
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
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
        if (rem < 0) { rem += 1000; --sec; }
        return plist_new_date(int32_t(sec), int32_t(rem * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t arr = plist_new_array();
        for (const QVariant& item : v.toList()) {
            plist_t child = fromVariant(item, depth + 1, error);
            if (!child) { plist_free(arr); return nullptr; }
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
        if (error) *error = QStringLiteral("unsupported value type %1").arg(QString::fromLatin1(v.typeName()));
        return nullptr;
    }
}

} // namespace

QVariant PropertyList::parse(const QByteArray& bytes, QString* error)
{
    if (bytes.isEmpty() || bytes.size() > 0x7fffffff) {
        if (error) *error = QStringLiteral("empty or oversized property list");
        return {};
    }
    CLocaleScope cLocale;
    plist_t root = nullptr;
    if (plist_is_binary(bytes.constData(), uint32_t(bytes.size())))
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
    return parse(f.readAll(), error);
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, Format format,
                             bool ownerOnly, QString* error)
{
    const QByteArray bytes = serialise(value, format, error);
    if (bytes.isEmpty())
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (ownerOnly)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}
