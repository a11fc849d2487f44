/*
 * Keeps the scroll index and the span that the history graphs read, and moves the index on behalf
 * of the buttons and typed dates. do_scroll() works out a new index from the pressed button,
 * clamps it to the stored minutes, then sets the buttons and refreshes the calendar through the
 * host. viewDate() turns a text into a date, asks the host for that date's index and stores it by
 * setScrollIndex(). Indexes count minutes back from the newest sample, so going back in time means
 * adding.
 */
#include "history/GraphControl.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "platform/Settings.h"

namespace {

// Longer texts are not dates; they are not parsed at all.
constexpr int kLongestDateText = 80;

} // namespace

GraphControl::GraphControl()
{
    // The span is read from the settings here; a later change of Scale takes effect when
    // set_display_length() is called again.
    set_display_length();
}

void GraphControl::set_controller(Host* host)
{
    my_controller = host;
}

GraphControl::Host& GraphControl::host() const
{
    // This shared Host answers "nothing" while no controller is set, so the other methods call
    // host() without a null check.
    static Host none;
    return my_controller ? *my_controller : none;
}

int64_t GraphControl::scaleDays()
{
    // A zero, negative or huge value from the settings never gives an empty
    // or endless span.
    return clampScaleDays(Settings::Scale.get());
}

void GraphControl::set_display_length()
{
    display_length = spanMinutesForDays(scaleDays());
}

int64_t GraphControl::oldest() const
{
    const int64_t o = host().oldestIndex();
    // std::clamp needs its upper bound to be no less than its lower one, so a negative answer from
    // the host becomes 0 before it is used as a bound.
    return std::max<int64_t>(o, 0);
}

void GraphControl::setScrollIndex(int64_t index)
{
    scroll_index = std::clamp<int64_t>(index, 0, oldest());
}

QDateTime GraphControl::getScrolledDateFromSampleDate() const
{
    return host().dateOfIndex(scroll_index);
}

int64_t GraphControl::drawStepFor(int64_t displayLength)
{
    if (displayLength < 300)
        return 1;
    // One day is 1439 minutes, 1439 / 300 = 4, which is raised to 10. Seven days are 10079
    // minutes, which give 33 and then (33 / 10 + 1) * 10 = 40.
    const int64_t step = displayLength / 300;
    if (step < 10)
        return 10;
    return (step / 10 + 1) * 10;
}

void GraphControl::do_scroll(int tag, bool control)
{
    if (tag < BackOne || tag > Newest)
        return;
    draw_step = drawStepFor(get_display_length());

    if (tag == BackOne || tag == ForwardOne)
        scroll_val = 1;
    else if (tag == BackStep || tag == ForwardStep)
        scroll_val = 2 * draw_step;
    if (control)
        scroll_val *= 10;

    const int64_t last = oldest();
    int64_t index = scroll_index;
    if (tag == Oldest) {
        // The span opens on the first minute holding a reading, so that the
        // graphs and the key panel show data rather than the empty start of
        // the oldest month.
        const int64_t first = host().firstHeldIndex().value_or(last);
        // With the first reading at index 5000 and a span of 1439 the index becomes 3561, which
        // puts the reading at the left edge. When less than one span is stored the result is
        // negative and the clamp below makes it 0.
        index = std::min(first, last) - get_display_length();
    } else if (tag == Newest) {
        index = 0;
    } else if (tag < Oldest) {
        index += scroll_val;
    } else {
        index -= scroll_val;
    }
    // The index has to be stored before updateButtons(), which compares the stored value with both
    // ends.
    scroll_index = std::clamp<int64_t>(index, 0, last);

    updateButtons();
    host().updateDateOfLastSample();
}

void GraphControl::updateButtons()
{
    const int64_t last = oldest();
    const bool atNewest = scroll_index == 0;
    const bool atOldest = scroll_index >= last;
    // At the newest minute the way back stays open even when nothing older
    // is stored: both ends are the same minute and the back buttons are
    // harmless there.
    host().changeFwdButtonsStatus(!atNewest);
    host().changeBackButtonsStatus(atNewest || !atOldest);
}

bool GraphControl::viewDate(const QString& text)
{
    const QDateTime date = parseDateText(text, QDateTime::currentDateTime());
    if (!date.isValid())
        return false;
    const std::optional<int64_t> index = host().indexFromDate(date);
    if (!index)
        return false;
    setScrollIndex(*index);
    return true;
}

QDateTime GraphControl::parseDateText(const QString& input, const QDateTime& now)
{
    const QString text = input.simplified();
    if (text.isEmpty() || text.size() > kLongestDateText)
        return {};

    // Words for days near now, with an optional time of day.
    static const QRegularExpression relative(
        QStringLiteral("^(now|today|yesterday|tomorrow)(?:\\s+(?:at\\s+)?(\\d{1,2}):(\\d{2}))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = relative.match(text);
    if (m.hasMatch()) {
        const QString word = m.captured(1).toLower();
        // A bare "now" keeps its seconds, while the other words are cut to the whole minute below.
        if (word == QLatin1String("now") && m.captured(2).isEmpty())
            return now;
        const int dayShift = word == QLatin1String("yesterday") ? -1 : word == QLatin1String("tomorrow") ? 1 : 0;
        QTime time(0, 0);
        // "yesterday 14:05" takes the given time, a bare "today" the present time, and a bare
        // "yesterday" or "tomorrow" midnight. A time such as 25:00 makes the whole text invalid.
        if (!m.captured(2).isEmpty())
            time = QTime(m.captured(2).toInt(), m.captured(3).toInt());
        else if (word == QLatin1String("now") || word == QLatin1String("today"))
            time = now.time();
        if (!time.isValid())
            return {};
        return QDateTime(now.date().addDays(dayShift), QTime(time.hour(), time.minute()));
    }

    for (Qt::DateFormat f : {Qt::ISODate, Qt::RFC2822Date, Qt::TextDate}) {
        const QDateTime d = QDateTime::fromString(text, f);
        if (d.isValid())
            return d.toLocalTime();
    }
    static const QStringList patterns = {
        QStringLiteral("yyyy-MM-dd HH:mm"),   QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-dd h:mm AP"), QStringLiteral("d MMM yyyy HH:mm"),
        QStringLiteral("d MMM yyyy h:mm AP"), QStringLiteral("d MMMM yyyy HH:mm"),
        QStringLiteral("MMM d yyyy HH:mm"),   QStringLiteral("MMM d, yyyy HH:mm"),
        QStringLiteral("MMMM d, yyyy HH:mm"), QStringLiteral("dd/MM/yyyy HH:mm"),
        QStringLiteral("dd.MM.yyyy HH:mm"),   QStringLiteral("HH:mm dd-MMM-yyyy"),
        QStringLiteral("h:mm AP dd-MMM-yyyy"),
    };
    // The C locale reads English month names whatever language the user has set.
    const QLocale c = QLocale::c();
    for (const QString& p : patterns) {
        const QDateTime d = c.toDateTime(text, p);
        if (d.isValid())
            return d;
    }
    static const QStringList datePatterns = {
        QStringLiteral("yyyy-MM-dd"), QStringLiteral("d MMM yyyy"), QStringLiteral("d MMMM yyyy"),
        QStringLiteral("MMM d yyyy"), QStringLiteral("MMM d, yyyy"), QStringLiteral("MMMM d, yyyy"),
        QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd.MM.yyyy"),  QStringLiteral("dd-MMM-yyyy"),
    };
    // Plain dates come after the patterns with a time and mean midnight at the start of that day.
    for (const QString& p : datePatterns) {
        const QDate d = c.toDate(text, p);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return {};
}
