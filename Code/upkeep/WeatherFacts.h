#pragma once
#include <QMutex>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <optional>

// The weather facts list file (~/Library/SkyloomData/WeatherFacts.plist) and
// the fact set files (".slf"): an XML property list whose root is an array of
// strings. Read from disk, so bounded: the file's size (the property-list
// reader's limit), the number of facts and the length of each.
namespace WeatherFactsFile {

constexpr int kMaxFacts = 20000;
constexpr int kMaxFactLength = 20000;
constexpr qint64 kMaxDefaultTextBytes = 4 * 1024 * 1024;

QString listPath();
// The list in a property list's bytes; nothing when they are not an array of
// strings within the bounds.
std::optional<QStringList> parse(const QByteArray& bytes);
std::optional<QStringList> read(const QString& path);
bool write(const QString& path, const QStringList& facts, QString* error = nullptr);
// The default list: the text split at every "####\n"; what stands before the
// first separator is never a fact.
QStringList fromDefaultText(const QByteArray& text);
// The default list from the resource WeatherFacts.txt (empty when unreadable).
QStringList defaultFacts();
// The path an export writes: the chosen path, with ".slf" added when missing.
QString exportPath(const QString& chosen);
// The set name an import leaves for the next export: the file's name up to its
// first ".".
QString setName(const QString& importedPath);

} // namespace WeatherFactsFile

// The picker that hands out one fact at a time, from any thread. The list and
// the index of the last fact drawn are guarded by one lock; a draw and the read
// of the drawn fact happen under it together.
class WeatherFacts
{
public:
    WeatherFacts();

    // Reads the list file again (after every edit); an unreadable file leaves
    // no list. Draws a fact.
    void reload(const QString& path = WeatherFactsFile::listPath());
    // Replaces the list (nothing: no list) and draws a fact.
    void replaceFacts(std::optional<QStringList> facts);

    // Draws another fact: never the one drawn last, except the first of the
    // list, which may follow itself.
    void generateNewFact();
    // A newly drawn fact with every ’ written as ', or the text that says why
    // there is none.
    QString currentWeatherFact();

private:
    void drawLocked();

    QMutex m_lock;
    std::optional<QStringList> m_facts;
    int m_factIndex = 0;
    QRandomGenerator m_random;
};
