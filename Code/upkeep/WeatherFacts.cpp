/*
 * Reads, checks and writes lists of weather facts, and picks one at random for display. A list
 * read from disk goes through fromVariant, which takes it whole or rejects it, so reload hands the
 * picker a checked list or none. The picker's list, last index and random generator share one
 * mutex, which callers of drawLocked must already hold.
 */
#include "upkeep/WeatherFacts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace WeatherFactsFile {

QString listPath()
{
    return Paths::dataFolder() + QStringLiteral("/WeatherFacts.plist");
}

namespace {
// One bad item rejects the whole list: a number among the strings, or a fact of 20001 UTF-16
// units, gives nothing rather than a shortened list. An empty array is valid and gives an empty
// list.
std::optional<QStringList> fromVariant(const QVariant& root)
{
    if (root.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList items = root.toList();
    if (items.size() > kMaxFacts)
        return std::nullopt;
    QStringList facts;
    facts.reserve(items.size());
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        QString fact = item.toString();
        if (fact.size() > kMaxFactLength)
            return std::nullopt;
        facts << fact;
    }
    return facts;
}
} // namespace

std::optional<QStringList> parse(const QByteArray& bytes)
{
    return fromVariant(PropertyList::parse(bytes));
}

std::optional<QStringList> read(const QString& path)
{
    const QVariant root = PropertyList::readFile(path);
    if (!root.isValid())
        return std::nullopt;
    return fromVariant(root);
}

bool write(const QString& path, const QStringList& facts, QString* error)
{
    QVariantList items;
    items.reserve(facts.size());
    for (const QString& f : facts)
        items << f;
    return PropertyList::writeFile(path, items, PropertyList::Format::Xml, false, error);
}

QStringList fromDefaultText(const QByteArray& text)
{
    // The byte limit is applied before decoding. "intro####\nA\n####\nB\n" gives "A\n" and "B\n",
    // each keeping its line break; text with no separator gives an empty list, since split returns
    // at least the one piece removed below.
    const QString all = QString::fromUtf8(text.left(kMaxDefaultTextBytes));
    QStringList pieces = all.split(QStringLiteral("####\n"));
    pieces.removeFirst();  // whatever stands before the first separator
    if (pieces.size() > kMaxFacts)
        pieces.resize(kMaxFacts);
    return pieces;
}

QStringList defaultFacts()
{
    QFile f(Paths::resource(QStringLiteral("WeatherFacts.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return fromDefaultText(f.read(kMaxDefaultTextBytes));
}

QString exportPath(const QString& chosen)
{
    return chosen.endsWith(QLatin1String(".slf"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".slf");
}

QString setName(const QString& importedPath)
{
    // Cuts at the first dot, so "my.set.slf" gives "my".
    const QString name = QFileInfo(importedPath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace WeatherFactsFile

WeatherFacts::WeatherFacts() : m_random(quint32(QDateTime::currentSecsSinceEpoch())) {}

void WeatherFacts::reload(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    replaceFacts(WeatherFactsFile::read(path));
}

void WeatherFacts::replaceFacts(std::optional<QStringList> facts)
{
    QMutexLocker lock(&m_lock);
    m_facts = std::move(facts);
    drawLocked();
}

void WeatherFacts::drawLocked()
{
    if (!m_facts || m_facts->isEmpty())
        return;
    const quint32 n = quint32(m_facts->size());
    quint32 i = m_random.generate() % n;
    // Redraws while the index repeats. Index 0 is exempt, because a list of one fact can only draw
    // 0 and would loop forever. After a switch to a shorter list the old index may lie past its
    // end; it then matches no draw and is replaced.
    while (int(i) == m_factIndex && m_factIndex != 0)
        i = m_random.generate() % n;
    m_factIndex = int(i);
}

void WeatherFacts::generateNewFact()
{
    QMutexLocker lock(&m_lock);
    drawLocked();
}

QString WeatherFacts::currentWeatherFact()
{
    QMutexLocker lock(&m_lock);
    if (!m_facts)
        return QStringLiteral("Skyloom couldn't load the WeatherFacts file - please re-install Skyloom");
    if (m_facts->isEmpty())
        return QStringLiteral("No weather facts defined...");
    drawLocked();
    QString fact = m_facts->at(m_factIndex);
    fact.replace(QChar(0x2019), QLatin1Char('\''));
    return fact;
}
