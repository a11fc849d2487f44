/*
 * Passes the page's data requests to the data manager that store() returns, and supplies a
 * fallback when there is none. Apart from generateWebKeyData, the methods go through fromStore,
 * which tests the pointer and wraps the answer in an optional. Methods that return an optional
 * hand it on; the others turn none into a plain default.
 */
#include "publishing/WebPagesHost.h"

#include "store/SkyloomDataManager.h"

namespace {

// The store's answer, or none without a store.
template <typename F>
auto fromStore(const WebPagesHost& host, F&& ask) -> std::optional<decltype(ask(*host.store()))>
{
    // Fetched once, then tested and used. The store() call in the return type is only an operand
    // of decltype and never runs.
    SkyloomDataManager* s = host.store();
    if (!s)
        return std::nullopt;
    return ask(*s);
}

} // namespace

void WebPagesHost::generateWebKeyData() const
{
    if (SkyloomDataManager* s = store())
        s->generateWebKeyData();
}

QString WebPagesHost::getDataAsString(int position) const
{
    // Without a store this is a null string, which WebTagEngine's nonEmpty turns into no value.
    return fromStore(*this, [position](SkyloomDataManager& s) { return s.getDataAsString(position); }).value_or(QString());
}

std::optional<QString> WebPagesHost::getBarometericTrendString() const
{
    return fromStore(*this, [](SkyloomDataManager& s) { return s.getBarometericTrendString(); });
}

std::optional<QString> WebPagesHost::getDomWindDirectionToday16ShortString() const
{
    return fromStore(*this, [](SkyloomDataManager& s) { return s.getDomWindDirectionToday16ShortString(); });
}

std::optional<int> WebPagesHost::BearingRangeFrom10() const
{
    return fromStore(*this, [](SkyloomDataManager& s) { return s.BearingRangeFrom10(); });
}

std::optional<int> WebPagesHost::BearingRangeTo10() const
{
    return fromStore(*this, [](SkyloomDataManager& s) { return s.BearingRangeTo10(); });
}

std::optional<int> WebPagesHost::getDomWindDirectionTodayDegrees() const
{
    return fromStore(*this, [](SkyloomDataManager& s) { return s.getDomWindDirectionTodayDegrees(); });
}

std::optional<QString> WebPagesHost::getWindDirection16ShortString() const
{
    return fromStore(*this, [](SkyloomDataManager& s) { return s.getWindDirection16ShortString(); });
}

QString WebPagesHost::getCurrentWindDirectionAsStringInDegrees() const
{
    return fromStore(*this, [](SkyloomDataManager& s) { return s.getCurrentWindDirectionAsStringInDegrees(); })
        .value_or(QString());
}

std::optional<QString> WebPagesHost::getWindRoseData(int sectors) const
{
    return fromStore(*this, [sectors](SkyloomDataManager& s) { return s.getWindRoseData(sectors); });
}

int WebPagesHost::get_units(int selector) const
{
    // 0 stands for metric and goes with convert's fallback, which returns the metric value
    // unchanged. Change one and the other must follow, or values and units disagree.
    return fromStore(*this, [selector](SkyloomDataManager& s) { return s.get_units(selector); }).value_or(0);
}

double WebPagesHost::convert(double value, int selector) const
{
    // The fallback is the input itself, so 12.5 comes back as 12.5 when there is no store.
    return fromStore(*this, [=](SkyloomDataManager& s) { return s.convert(value, selector); }).value_or(value);
}

std::optional<QString> WebPagesHost::getWindRoseDataFromTo(int sectors, int64_t older, int64_t newer) const
{
    // The lambda copies its arguments, though it runs before fromStore returns.
    return fromStore(*this, [=](SkyloomDataManager& s) { return s.getWindRoseDataFromTo(sectors, older, newer); });
}

std::optional<int> WebPagesHost::getDomWindDirectionDegrees(int64_t older, int64_t newer) const
{
    return fromStore(*this, [=](SkyloomDataManager& s) { return s.getDomWindDirectionDegrees(older, newer); });
}
