/*
 * Keeps the list of channel names in memory and mirrors it to an XML property list on disk.
 * Loading either takes the list from the file or falls back to the defaults and writes them out; a
 * rename changes the list and then saves all of it. One mutex guards the list and is held during
 * file work too, so loads, renames and saves run one after another.
 */
#include "WLLChannelNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

#include "WLLChannelTable.h"
#include "WLLText.h"

namespace {

// Reads an XML property list whose root is an array of strings.
std::optional<QStringList> readStringArray(const QByteArray& bytes)
{
    // Accepts exactly plist, then array, then string elements, and gives up on any other element
    // or stray text. An empty array is valid and yields an empty list, which differs from the
    // nullopt of a failed read.
    QXmlStreamReader xml(bytes);
    QStringList out;
    enum { Start, InPlist, InArray, Done } state = Start;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (state == Start && name == QLatin1String("plist")) {
                state = InPlist;
            } else if (state == InPlist && name == QLatin1String("array")) {
                state = InArray;
            } else if (state == InArray && name == QLatin1String("string")) {
                // Reads on past the closing string tag, so the end-element branch below never sees
                // that tag. An element nested in the string raises a reader error, caught after
                // the loop.
                out.append(xml.readElementText());
            } else {
                return std::nullopt;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (state == InArray && xml.name() == QLatin1String("array"))
                state = Done;
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            return std::nullopt;
        }
    }
    if (xml.hasError() || state != Done)
        return std::nullopt;
    return out;
}

} // namespace

WLLChannelNames::WLLChannelNames(const QString& filePath)
    : m_path(filePath)
{
}

QStringList WLLChannelNames::defaultChannelNames()
{
    QStringList names;
    for (int i = 0; i < WLLChannelTable::kNumberOfNamedChannels; ++i)
        names.append(WLLText::localized(WLLChannelTable::defaultNameKey(i)));
    return names;
}

// Tabs and line breaks count as control characters too, so "Roof", a tab and "East" become
// "RoofEast".
QString WLLChannelNames::cleaned(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            continue;
        out.append(c);
    }
    return out;
}

QString WLLChannelNames::loadChannelNamesArray()
{
    QMutexLocker lock(&m_lock);
    QString problem;
    QFile file(m_path);
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            const std::optional<QStringList> names = readStringArray(file.readAll());
            file.close();
            if (names) {
                m_names = *names;
                return QString();
            }
        }
        const QString bad = m_path + QStringLiteral(".bad");
        // An older .bad file has to go first, because QFile::rename does not overwrite an existing
        // file.
        QFile::remove(bad);
        QFile::rename(m_path, bad);
        problem = QStringLiteral("Channel names file could not be read; it was moved to %1 and the "
                                 "default names are used.").arg(bad);
    }
    m_names = defaultChannelNames();
    // Calls saveLocked, not saveChannelNamesArray, which would lock the mutex a second time and
    // deadlock. A read problem found earlier is kept in preference to the write problem.
    if (!saveLocked() && problem.isEmpty())
        problem = QStringLiteral("Channel names file %1 could not be written.").arg(m_path);
    return problem;
}

bool WLLChannelNames::saveChannelNamesArray()
{
    QMutexLocker lock(&m_lock);
    return saveLocked();
}

// The caller must already hold m_lock. QSaveFile writes to a temporary file and replaces the real
// one only in commit, so a return before that leaves the old names file as it was.
bool WLLChannelNames::saveLocked()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    // A negative indent means tabs, here one per level.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("array"));
    // Cleaned again here because names taken from the file by loading have not been through
    // cleaned.
    for (const QString& name : std::as_const(m_names))
        xml.writeTextElement(QStringLiteral("string"), cleaned(name));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError())
        return false;
    return file.commit();
}

QStringList WLLChannelNames::getChannelNamesArray() const
{
    QMutexLocker lock(&m_lock);
    return m_names;
}

int WLLChannelNames::count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_names.size());
}

// With 59 stored names, index 59 is past the list and gives the default "Comms Count". The lock is
// released before the default is looked up, as the table is constant.
QString WLLChannelNames::getChannelName(int index) const
{
    {
        QMutexLocker lock(&m_lock);
        if (index >= 0 && index < m_names.size())
            return m_names.at(index);
    }
    const QString key = WLLChannelTable::defaultNameKey(index);
    return key.isNull() ? QString() : WLLText::localized(key);
}

bool WLLChannelNames::setChannelName(int index, const QString& name)
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_names.size())
        return false;
    // The list changes before the save, so the new name stays in memory even if the file cannot be
    // written.
    m_names[index] = cleaned(name);
    return saveLocked();
}
