#pragma once
// The statistics report tags of web pages and of the remote-control tag
// processor: "ST$", "ST1$" and one tag per display type. Each answers the
// plain report text (locale-free numbers) and may be called on any thread;
// the build holds the statistics manager's report lock.
#include <QString>
#include <QStringList>

class StatsManager;

namespace StatsWebTags {

// Every tag served here.
const QStringList& tags();
// The display type of a per-type tag ("STRECORDS$" 0 ... "STLASTMONTHOV$" 8,
// "ST1$" 5), -1 for "ST$" and -2 for a tag that is not a statistics tag.
int displayTypeOf(const QString& tag);
// The text that replaces `tag`; `known` (when given) says whether the tag is
// a statistics tag at all (an unknown tag answers "").
QString replacement(StatsManager& manager, const QString& tag, bool* known = nullptr);

} // namespace StatsWebTags
