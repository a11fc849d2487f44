/*
 * Looks up settings first in the program's own store, when one is published on the application
 * object and the default file is in use, and otherwise in an XML property list on disk. Lookups go
 * through valueForKey, which falls back to the factory table, and boolForKey and stringForKey
 * convert what it returns. The file's entries are cached with its time and size, and a lookup
 * parses the file again only when one of these differs. setBoolForKey writes through the same
 * choice of store or file, and after a file write it drops the cached time and size so that the
 * next lookup reads the file.
 */
#include "WLLSettings.h"

#include <QCoreApplication>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdlib>

namespace {

// The program's factory values of the keys the driver reads.
QVariant factoryValue(const QString& key)
{
    static const QVariantMap table{
        {QStringLiteral("sendAdminEmail"), QStringLiteral("YES")},
        {QStringLiteral("SendPowerEmail"), QStringLiteral("YES")},
        {QStringLiteral("CWOPDontSendWind"), QStringLiteral("NO")},
        {QStringLiteral("stationIPAddress1"), QString()},
    };
    // A key missing from the table gives an invalid QVariant, which boolForKey turns into false
    // and stringForKey into an empty string.
    return table.value(key);
}

QString envPath(const char* name, const QString& fallback)
{
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (v && *v)
        return QDir::cleanPath(QString::fromLocal8Bit(v));
    return fallback;
}

// The scalar entries of the top-level dictionary of an XML property list.
QVariantMap readTopLevelScalars(const QByteArray& bytes)
{
    QVariantMap out;
    QXmlStreamReader xml(bytes);
    // depth must match the nesting of the current element. readElementText also consumes the end
    // tag, so each use of it is followed by a manual decrement; true and false elements are not
    // read that way, and their end tag lowers depth in the loop.
    int depth = 0;
    QString key;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = xml.name();
            if (depth != 3) {
                continue;   // plist (1) > dict (2) > key/value (3)
            }
            if (name == QLatin1String("key")) {
                key = xml.readElementText();
                --depth;
            } else if (!key.isNull()) {
                if (name == QLatin1String("string")) {
                    out.insert(key, xml.readElementText());
                    --depth;
                } else if (name == QLatin1String("integer") || name == QLatin1String("real")) {
                    // Integers and reals are both kept as double, so the readers have a single
                    // number type to handle; text that is no number becomes 0.
                    out.insert(key, xml.readElementText().trimmed().toDouble());
                    --depth;
                } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
                    out.insert(key, name == QLatin1String("true"));
                }
                // The key is used up by the element after it, whatever its type. An array or
                // nested dictionary is thereby passed over, since its contents lie deeper than 3.
                key = QString();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return out;
}

} // namespace

WLLSettings::WLLSettings(const QString& path)
    : m_path(path.isEmpty() ? defaultPath() : path)
{
}

QString WLLSettings::defaultPath()
{
    const QString home = envPath("HOME", QDir::homePath());
    return envPath("XDG_CONFIG_HOME", home + QStringLiteral("/.config"))
        + QStringLiteral("/com.ostrel.skyloom.plist");
}

// Expects m_lock to be held, as it replaces the cached entries.
void WLLSettings::reloadIfChanged()
{
    const QFileInfo info(m_path);
    if (!info.exists()) {
        // With no file the old entries must go, and the null time and size -1 make a file that
        // appears later count as changed.
        m_values.clear();
        m_stamp = QDateTime();
        m_size = -1;
        return;
    }
    if (info.lastModified() == m_stamp && info.size() == m_size)
        return;
    QFile f(m_path);
    // If the file cannot be opened, the cached entries and the old stamp stay, so the next lookup
    // tries again.
    if (!f.open(QIODevice::ReadOnly))
        return;
    m_values = readTopLevelScalars(f.readAll());
    m_stamp = info.lastModified();
    m_size = info.size();
}

// The program's settings store, when the driver runs inside the program and
// reads the program's own settings file.
QObject* WLLSettings::hostStore() const
{
    QCoreApplication* app = QCoreApplication::instance();
    // An object given a path of its own must not read or change the program's store.
    if (!app || m_path != defaultPath())
        return nullptr;
    return app->property("com.ostrel.skyloom.defaults").value<QObject*>();
}

QVariant WLLSettings::valueForKey(const QString& key)
{
    if (QObject* host = hostStore()) {
        QVariant value;
        // The direct call runs on the calling thread, without m_lock. If it cannot be made, the
        // lookup goes on to the file.
        if (QMetaObject::invokeMethod(host, "objectForKey", Qt::DirectConnection,
                                      Q_RETURN_ARG(QVariant, value), Q_ARG(QString, key)))
            return value.isValid() ? value : factoryValue(key);
    }
    QMutexLocker lock(&m_lock);
    reloadIfChanged();
    const auto it = m_values.constFind(key);
    return it != m_values.constEnd() ? *it : factoryValue(key);
}

bool WLLSettings::boolForKey(const QString& key)
{
    const QVariant v = valueForKey(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString s = v.toString();
        // The comparison is exact, so "yes" and "true" are false.
        return s == QLatin1String("YES") || s == QLatin1String("1");
    }
    default:
        return false;
    }
}

QString WLLSettings::stringForKey(const QString& key)
{
    const QVariant v = valueForKey(key);
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // Whole numbers are printed without a fraction, so 8080.0 gives "8080"; others get 17
        // digits, enough to restore the same double.
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', 17);
    }
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool WLLSettings::setBoolForKey(const QString& key, bool value)
{
    const QString text = value ? QStringLiteral("YES") : QStringLiteral("NO");
    // The result tells only whether the call could be made, not what the store did with the value.
    if (QObject* host = hostStore())
        return QMetaObject::invokeMethod(host, "setObject", Qt::DirectConnection,
                                         Q_ARG(QVariant, QVariant(text)), Q_ARG(QString, key));
    QMutexLocker lock(&m_lock);

    QByteArray original;
    QFile in(m_path);
    if (in.exists()) {
        // A file that exists but cannot be read must not be replaced by the empty list below,
        // which would lose its entries.
        if (!in.open(QIODevice::ReadOnly))
            return false;
        original = in.readAll();
        in.close();
    } else {
        original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                   "<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n";
    }

    // Copy the document token by token, replacing or adding the one entry.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamReader xml(original);
    QXmlStreamWriter writer(&buffer);
    int depth = 0;
    bool sawTopDict = false;
    bool done = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("dict"))
                sawTopDict = true;
            if (depth == 3 && sawTopDict && xml.name() == QLatin1String("key")) {
                // This consumes the key's end tag, so depth is lowered by hand, and the key is
                // written here because the loop's copying step is skipped.
                const QString k = xml.readElementText();
                --depth;
                writer.writeTextElement(QStringLiteral("key"), k);
                if (k == key && !done) {
                    // Drop the old value element and write the new one.
                    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
                    }
                    // The inner loop has stopped at the start tag of the old value; this skips to
                    // its end tag, so depth needs no change.
                    xml.skipCurrentElement();
                    writer.writeTextElement(QStringLiteral("string"), text);
                    done = true;
                }
                continue;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The key was not found, so the entry is added before the closing tag of the top
            // dictionary is copied.
            if (depth == 2 && sawTopDict && !done && xml.name() == QLatin1String("dict")) {
                writer.writeTextElement(QStringLiteral("key"), key);
                writer.writeTextElement(QStringLiteral("string"), text);
                done = true;
            }
            --depth;
        }
        writer.writeCurrentToken(xml);
    }
    // Malformed XML, or a list without a top-level dictionary, ends here with the file on disk
    // untouched.
    if (xml.hasError() || !done)
        return false;

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one in commit, which also reports
    // an earlier write error.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(out);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit())
        return false;
    m_stamp = QDateTime();   // read the file again next time
    m_size = -1;
    return true;
}
