/*
 * Maps statistics tags to report types through one fixed table and fetches the matching text from
 * the statistics manager, with negative types marking the tag without a type and the unknown tag.
 */
#include "stats/StatsWebTags.h"

#include "stats/StatsManager.h"

namespace {

struct TagType
{
    const char* tag;
    int type;
};

const TagType kTags[] = {
    {"ST$", -1},
    {"ST1$", 5},
    {"STRECORDS$", 0},
    {"STRECENT$", 1},
    {"STMONTHLY1$", 2},
    {"STMONTHLY2$", 3},
    {"STMONTHLY$", 4},
    {"STYEAROVERYEAR$", 5},
    {"STDAILY$", 6},
    {"STTHISMONTHOV$", 7},
    {"STLASTMONTHOV$", 8},
};

} // namespace

namespace StatsWebTags {

const QStringList& tags()
{
    // Built on the first call, which C++ makes safe across threads, and valid until the program
    // ends.
    static const QStringList all = [] {
        QStringList list;
        for (const TagType& t : kTags)
            list.append(QString::fromLatin1(t.tag));
        return list;
    }();
    return all;
}

int displayTypeOf(const QString& tag)
{
    // The match is exact, including case and the closing dollar sign.
    for (const TagType& t : kTags)
        if (tag == QLatin1String(t.tag))
            return t.type;
    return -2;
}

QString replacement(StatsManager& manager, const QString& tag, bool* known)
{
    const int type = displayTypeOf(tag);
    if (known)
        *known = type != -2;
    if (type == -2)
        return QString();
    if (type == -1)
        return manager.getStatsString();
    return manager.getStatsForLocation(type);
}

} // namespace StatsWebTags
