/*
 * Answers the web pages' and the statistics queries' questions from the sample store. The
 * overrides fetch the store pointer through store() when called and put the question through
 * ask(), which yields an empty optional when there is no store. That result is either handed on as
 * it is or replaced by a fallback the caller understands, such as kNoSample, 0 or an empty text.
 * The period look-ups are written once as free functions, and both host classes forward to them.
 */
#include "publishing/StoreHosts.h"

#include "store/SkyloomDataManager.h"

namespace {

// The store's answer, or none without a store.
template <typename F>
auto ask(SkyloomDataManager* store, F&& question) -> std::optional<decltype(question(*store))>
{
    // The caller passes the pointer in, so the null test and the question use the same one even if
    // store() would answer differently a moment later.
    if (!store)
        return std::nullopt;
    return question(*store);
}

using Store = SkyloomDataManager;

// The period look-ups both hosts share.
// Unclamped: a minute after the newest stored one lies below 0.
int64_t indexFromDate(Store* s, const QDateTime& moment)
{
    // Dividing by 1000.0 turns milliseconds into seconds and keeps the fraction: 1500 becomes 1.5.
    // Without a store the answer is index 0.
    return ask(s,
               [&](Store& st) {
                   return st.minuteIndex().indexOf(LocalTime::split(double(moment.toMSecsSinceEpoch()) / 1000.0));
               })
        .value_or(0);
}
int64_t indexMinutesBefore(Store* s, int64_t index, int64_t minutes)
{
    // Indices grow towards the past, so without a store the minutes are simply added: 60 minutes
    // before index 10 is index 70.
    return ask(s, [&](Store& st) { return st.indexMinutesBefore(index, minutes); }).value_or(index + minutes);
}
int64_t oldestIndex(Store* s) { return ask(s, [](Store& st) { return st.getOldestIndex(); }).value_or(0); }
QDateTime dateOfLastRainRate(Store* s)
{
    // Without a store this gives a null QDateTime, which callers can recognise with isValid().
    return ask(s, [](Store& st) { return st.getDateOfLastRainRate(); }).value_or(QDateTime());
}
QDateTime startOfRainStorm(Store* s)
{
    return ask(s, [](Store& st) { return st.getStartOfRainStorm(); }).value_or(QDateTime());
}

} // namespace

void StoreWebPagesHost::generateWebKeyData() const
{
    // Without a store nothing is generated, and newestSample() is not asked.
    if (Store* s = store())
        s->generateWebKeyData(newestSample());
}

QString StoreWebPagesHost::getDataAsString(int position) const
{
    // This interface has no "none" answer, so a missing store looks the same as an empty text.
    return ask(store(), [=](Store& s) { return s.getDataAsString(position); }).value_or(QString());
}

std::optional<QString> StoreWebPagesHost::getBarometericTrendString() const
{
    // The optional is passed on, so the caller can tell a missing store from an empty text.
    return ask(store(), [](Store& s) { return s.getBarometericTrendString(); });
}

std::optional<QString> StoreWebPagesHost::getDomWindDirectionToday16ShortString() const
{
    return ask(store(), [](Store& s) { return s.getDomWindDirectionToday16ShortString(); });
}

std::optional<int> StoreWebPagesHost::BearingRangeFrom10() const
{
    return ask(store(), [](Store& s) { return s.BearingRangeFrom10(); });
}

std::optional<int> StoreWebPagesHost::BearingRangeTo10() const
{
    return ask(store(), [](Store& s) { return s.BearingRangeTo10(); });
}

std::optional<int> StoreWebPagesHost::getDomWindDirectionTodayDegrees() const
{
    return ask(store(), [](Store& s) { return s.getDomWindDirectionTodayDegrees(); });
}

std::optional<QString> StoreWebPagesHost::getWindDirection16ShortString() const
{
    return ask(store(), [](Store& s) { return s.getWindDirection16ShortString(); });
}

QString StoreWebPagesHost::getCurrentWindDirectionAsStringInDegrees() const
{
    // The newest sample is fetched inside the question, hence only when there is a store to use
    // it.
    return ask(store(), [this](Store& s) { return s.getCurrentWindDirectionAsStringInDegrees(newestSample()); })
        .value_or(QString());
}

std::optional<QString> StoreWebPagesHost::getWindRoseData(int sectors) const
{
    return ask(store(), [=](Store& s) { return s.getWindRoseData(sectors); });
}

int StoreWebPagesHost::get_units(int selector) const
{
    return ask(store(), [=](Store& s) { return s.get_units(selector); }).value_or(0);
}

double StoreWebPagesHost::convert(double value, int selector) const
{
    // Without a store the value comes back unconverted, in the units it was given in.
    return ask(store(), [=](Store& s) { return s.convert(value, selector); }).value_or(value);
}

std::optional<QString> StoreWebPagesHost::getWindRoseDataFromTo(int sectors, int64_t older, int64_t newer) const
{
    // The range is given in minute indices, older before newer, so the first is normally the
    // larger number.
    return ask(store(), [=](Store& s) { return s.getWindRoseDataFromTo(sectors, older, newer); });
}

std::optional<int> StoreWebPagesHost::getDomWindDirectionDegrees(int64_t older, int64_t newer) const
{
    return ask(store(), [=](Store& s) { return s.getDomWindDirectionDegrees(older, newer); });
}

// The leading :: is needed here and in the forwarders below: inside the class the plain name would
// find the member itself, not the shared function.
int64_t StoreWebPagesHost::indexFromDate(const QDateTime& moment) const { return ::indexFromDate(store(), moment); }
int64_t StoreWebPagesHost::indexMinutesBefore(int64_t index, int64_t minutes) const
{
    return ::indexMinutesBefore(store(), index, minutes);
}
int64_t StoreWebPagesHost::oldestIndex() const { return ::oldestIndex(store()); }
QDateTime StoreWebPagesHost::dateOfLastRainRate() const { return ::dateOfLastRainRate(store()); }
QDateTime StoreWebPagesHost::startOfRainStorm() const { return ::startOfRainStorm(store()); }

double StoreStatQueryHost::getDataXHrsAgoConverted(int selector, double hoursAgo) const
{
    // kNoSample is the marker StatQueryEvaluator tests for, so a missing store ends as "N/A" on
    // the page. The same holds for the readings and changes below.
    return ask(store(), [=](Store& s) { return s.getDataXHrsAgoConverted(selector, hoursAgo); }).value_or(kNoSample);
}

double StoreStatQueryHost::getDeltaXHrsConverted(int selector, double hours) const
{
    // The hours may be fractional; they are wrapped as a ChangePeriod for the store's general
    // change function.
    return ask(store(), [=](Store& s) { return s.changeOfSelector(selector, ChangePeriod::Hours(hours)); })
        .value_or(kNoSample);
}

double StoreStatQueryHost::getHourDelta(int selector) const
{
    return ask(store(), [=](Store& s) { return s.getHourDelta(selector); }).value_or(kNoSample);
}

double StoreStatQueryHost::get24HourDelta(int selector) const
{
    return ask(store(), [=](Store& s) { return s.get24HourDelta(selector); }).value_or(kNoSample);
}

double StoreStatQueryHost::getData24HrsAgoConverted(int selector) const
{
    return ask(store(), [=](Store& s) { return s.getData24HrsAgoConverted(selector); }).value_or(kNoSample);
}

int StoreStatQueryHost::get_units(int selector) const
{
    // Unit 0 is not inches, so without a store the evaluator writes rain and pressure with one
    // decimal where the format depends on the unit.
    return ask(store(), [=](Store& s) { return s.get_units(selector); }).value_or(0);
}

int64_t StoreStatQueryHost::indexFromDate(const QDateTime& moment) const { return ::indexFromDate(store(), moment); }
int64_t StoreStatQueryHost::indexMinutesBefore(int64_t index, int64_t minutes) const
{
    return ::indexMinutesBefore(store(), index, minutes);
}
int64_t StoreStatQueryHost::oldestIndex() const { return ::oldestIndex(store()); }
QDateTime StoreStatQueryHost::dateOfLastRainRate() const { return ::dateOfLastRainRate(store()); }
QDateTime StoreStatQueryHost::startOfRainStorm() const { return ::startOfRainStorm(store()); }
