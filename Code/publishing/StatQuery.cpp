/*
 * Turns the inside of a statistics tag into an answer text. An Evaluation made for the call splits
 * the text at its colons into variable, mode, period and TIME, and looks the variable up in a
 * fixed table that gives its selector and number formats. Modes listed in kModes go to relative(),
 * which reads live values, past readings and changes from the host; other words go to
 * statistics(), which resolves the period to a range of minute indices and queries the statistics
 * service. Bad input and absent data come back as answer texts too, not as exceptions.
 */
#include "publishing/StatQuery.h"

#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/NumberFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace {

// How a number is written: whole or one decimal always with a point; the
// others in the user's locale; InchesOr1 with two decimals when the
// quantity's units are inches, else one.
enum Pattern : quint8 { P0, P1p, P1, P2, P4, InchesOr1 };
// Columns of the format table.
enum Column { Current, Relative, Max, Min, Average, Total };

enum class Units : quint8 { None, Rain, Pressure };

// One row of the table: the selector passed to the host, a pattern for each Column in the order of
// that enum, and the unit setting that InchesOr1 consults.
struct Variable
{
    int selector = 0;
    Pattern patterns[6] = {};
    Units units = Units::None;
};

// Built on first use and only read afterwards; C++ makes the initialisation of a local static safe
// when several threads arrive at once.
const QHash<QString, Variable>& variables()
{
    static const QHash<QString, Variable> table = [] {
        QHash<QString, Variable> t;
        auto add = [&t](std::initializer_list<std::pair<const char*, int>> names, std::array<Pattern, 6> p,
                        Units units = Units::None) {
            for (const auto& [name, selector] : names) {
                Variable v;
                v.selector = selector;
                std::copy(p.begin(), p.end(), v.patterns);
                v.units = units;
                t.insert(QString::fromLatin1(name), v);
            }
        };
        using A = std::array<Pattern, 6>;
        // The six patterns follow Column: current, relative, max, min, average, total. The RAIN
        // row below thus writes its minimum with two decimals and its average with four.
        add({{"TEMPERATURE", 1}, {"INTTEMPERATURE", 11}, {"DEWPOINT", 2}, {"WINDCHILL", 3}, {"HEATINDEX", 15},
             {"UV", 18}, {"AT_AUS", 24}, {"AT_US", 25}},
            A{P1, P1, P1, P1, P1, P1});
        add({{"HUMIDEX", 26}}, A{P1p, P1p, P1p, P1p, P1p, P1p});
        add({{"PRESSURE", 4}}, A{InchesOr1, InchesOr1, InchesOr1, InchesOr1, InchesOr1, InchesOr1}, Units::Pressure);
        add({{"RAIN", 7}}, A{InchesOr1, InchesOr1, InchesOr1, P2, P4, InchesOr1}, Units::Rain);
        add({{"DAILYRAIN", 8}}, A{InchesOr1, InchesOr1, InchesOr1, P2, InchesOr1, P2}, Units::Rain);
        add({{"SNOW", 100}}, A{P1, P1, P2, P2, P4, P1});
        add({{"WINDSPEED", 5}, {"WINDGUST", 12}}, A{P0, P0, P0, P0, P1, P0});
        add({{"AVERAGEWINDSPEED", 22}}, A{P0, P0, P2, P2, P2, P2});
        add({{"WINDDIRECTION", 6}, {"EXTHUMIDITY", 9}, {"INTHUMIDITY", 10}, {"SOLAR", 17}}, A{P0, P0, P0, P0, P0, P0});
        add({{"CLOUDBASE", 16}}, A{P0, P2, P2, P2, P2, P2});
        add({{"WINDRUN", 13}, {"CO2_1", 98}, {"CO2_2", 99}, {"CO2_3", 100}, {"CO2_4", 101}, {"SYN1", 200},
             {"SYN2", 201}, {"SYN3", 202}, {"SYN4", 203}, {"SYN5", 204}},
            A{P2, P2, P2, P2, P2, P2});
        add({{"DAILYSUN", 50}, {"SUNSHINEHOURS", 50}}, A{P2, P2, P2, P2, P2, P2});
        add({{"RAINDAYS", 70}, {"FROSTDAYS", 71}, {"SNOWDAYS", 101}}, A{P2, P2, P2, P2, P2, P0});
        // T1 to T8 get selectors 80 to 87, H1 to H8 get 70 to 77. The temporary behind constData()
        // lives until the add call ends, and add has copied the name by then.
        for (int i = 1; i <= 8; ++i) {
            add({{QStringLiteral("T%1").arg(i).toLatin1().constData(), 79 + i}}, A{P1, P2, P1, P1, P1, P1});
            add({{QStringLiteral("H%1").arg(i).toLatin1().constData(), 69 + i}}, A{P0, P2, P0, P0, P0, P0});
        }
        // ST1 to ST4 get selectors 90 to 93, LW1 to LW4 33 to 36, SM1 to SM4 40 to 43.
        for (int i = 1; i <= 4; ++i) {
            add({{QStringLiteral("ST%1").arg(i).toLatin1().constData(), 89 + i}}, A{P1, P2, P1, P1, P1, P1});
            add({{QStringLiteral("LW%1").arg(i).toLatin1().constData(), 32 + i},
                 {QStringLiteral("SM%1").arg(i).toLatin1().constData(), 39 + i}},
                A{P0, P2, P0, P0, P0, P0});
        }
        add({{"DAILYET", 64}, {"MONTHLYET", 65}, {"YEARLYET", 66}}, A{InchesOr1, P2, P2, P2, P2, P2}, Units::Rain);
        return t;
    }();
    return table;
}

constexpr double kNoSample = StatQueryHost::kNoSample;  // the store: no usable sample
constexpr double kNoValue = 1000000;    // the statistics and the live values: none
// 366 days of 1440 minutes, so a leap year still fits.
constexpr int64_t kYearOfMinutes = 527040;

// The order matters to run(), which takes the first word contained in the text: 24HRSAGO has to
// stand before HRSAGO, which is part of it.
const char* const kModes[] = {"CURRENT", "24HRSAGO", "HRSAGO", "DELTAHRS", "DELTACHAR", "DELTA1", "DELTA24"};

// Whole-word and case-sensitive, unlike the containment search in run().
bool isMode(const QString& word)
{
    for (const char* m : kModes)
        if (word == QLatin1String(m))
            return true;
    return false;
}

QueryAnswer answer(const QString& text) { return QueryAnswer{text, QString(), false}; }

// The marker is compared exactly, in both signs, so it must be tested before any conversion or
// rounding.
bool missing(double v) { return v == kNoValue || v == -kNoValue; }
// A reply of the statistics service without a value (none found, or an
// empty range).
bool noReply(const std::optional<StatsQueryReply>& r)
{
    // The empty reply is tested first because the other two tests read through it.
    return !r || missing(r->value) || r->value == StatsValue::kMissing;
}

// The state of one query. It holds the host by reference, so the host must outlive it, and copies
// the context.
class Evaluation
{
public:
    Evaluation(const StatQueryHost& host, const QueryContext& context) : m_host(host), m_context(context)
    {
        m_24hour = Settings::timeUnitsMenu.get() == 1;
    }

    // Example: TEMPERATURE:MAX:TODAY:TIME gives the name TEMPERATURE, mode MAX, period TODAY and
    // withTime. With a single colon, as in PRESSURE:DELTACHAR, there is no period and the rest
    // must contain one of kModes.
    QueryAnswer run(const QString& inside)
    {
        const qsizetype first = inside.indexOf(QLatin1Char(':'));
        if (first < 0)
            return answer(QStringLiteral("***Syntax Error - bad STAT$ tag."));
        const QString name = inside.left(first);
        QString mode, period;
        bool withTime = false;
        const qsizetype second = inside.indexOf(QLatin1Char(':'), first + 1);
        if (second >= 0) {
            mode = inside.mid(first + 1, second - first - 1);
            const qsizetype third = inside.indexOf(QLatin1Char(':'), second + 1);
            if (third >= 0) {
                period = inside.mid(second + 1, third - second - 1);
                // The part after the third colon only has to contain TIME; further text around it
                // is ignored.
                if (!inside.mid(third + 1).contains(u"TIME"))
                    return answer(QStringLiteral("***Syntax Error - expecting TIME "));
                withTime = true;
            } else {
                period = inside.mid(second + 1);
            }
        } else {
            const QString rest = inside.mid(first + 1);
            // Containment rather than equality, because HRSAGO(3) and DELTAHRS(3) carry their
            // argument; relative() takes it from the full text later.
            for (const char* m : kModes)
                if (rest.contains(QLatin1String(m))) {
                    mode = QString::fromLatin1(m);
                    break;
                }
            // The one failure here that sets the error state besides a log text; the other syntax
            // errors show up in the answer alone or add a log text.
            if (mode.isEmpty()) {
                QueryAnswer a = answer(QStringLiteral("Syntax Error"));
                a.logText = Strings::fill(Strings::get(QStringLiteral("Error in tag processing when parsing %@")),
                                          {inside});
                a.error = true;
                return a;
            }
        }
        if (name.isEmpty())
            return answer(QStringLiteral(
                "***Syntax Error - expecting a variable type; for example EXTHUMIDITY or RAIN "));
        // The look-up is case-sensitive, so names must be written in capitals.
        const auto v = variables().constFind(name);
        if (v == variables().constEnd())
            return answer(QStringLiteral(
                "***Syntax Error - expecting a variable type; or example EXTHUMIDITY or TEMPERATURE"));
        m_name = name;
        m_variable = *v;
        // A mode such as MAX is not in kModes and goes on to the statistics, which need the
        // period.
        if (isMode(mode))
            return relative(inside, mode);
        return statistics(mode, period, withTime);
    }

private:
    QString number(double value, Pattern pattern) const
    {
        switch (pattern) {
        case P0:
            return NumberFormat::formatFixed(value, 0);
        case P1p:
            return NumberFormat::formatFixed(value, 1);
        case P1:
            return local(value, 1);
        case P2:
            return local(value, 2);
        case P4:
            return local(value, 4);
        case InchesOr1:
            return local(value, inches() ? 2 : 1);
        }
        return local(value, 2);
    }

    // Group separators are left out so that 1013.2 is not written as 1,013.2 on a page. The
    // context flag bypasses the locale altogether.
    QString local(double value, int decimals) const
    {
        if (m_context.decimalSeparatorsFlag)
            return NumberFormat::formatFixed(value, decimals);
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(value, 'f', decimals);
    }

    // The unit is looked up under selector 7 for rain or 4 for pressure, whatever the variable's
    // own selector; DAILYET (64) therefore follows the rain unit. Unit 1 means inches.
    bool inches() const
    {
        if (m_variable.units == Units::None)
            return false;
        return m_host.get_units(m_variable.units == Units::Rain ? 7 : 4) == 1;
    }

    double live(int selector) const
    {
        return m_host.getRealTimeDataConverted(selector);
    }

    // Answers the modes without a period. CURRENT reports absence with the live marker (1000000),
    // the others with kNoSample (10000000), so each branch tests its own.
    QueryAnswer relative(const QString& inside, const QString& mode) const
    {
        int s = m_variable.selector;
        if (mode == u"CURRENT") {
            const double value = live(s);
            return answer(missing(value) ? QStringLiteral("N/A") : number(value, m_variable.patterns[Current]));
        }
        // Past readings and changes of AVERAGEWINDSPEED are read under WINDSPEED's selector.
        // CURRENT has returned above with 22, and the number format still comes from the
        // AVERAGEWINDSPEED row.
        if (s == 22)
            s = 5;
        double value = kNoSample;
        if (mode == u"HRSAGO" || mode == u"DELTAHRS") {
            const bool delta = mode == u"DELTAHRS";
            const QString opener = delta ? QStringLiteral("DELTAHRS(") : QStringLiteral("HRSAGO(");
            const qsizetype at = inside.indexOf(opener);
            const qsizetype from = at + opener.size();
            // The argument runs from the opener to the last character, which must be the closing
            // parenthesis. In TEMPERATURE:HRSAGO(3), at is 12, from is 19 and the size 21, which
            // leaves one character, "3".
            if (at < 0 || !inside.endsWith(QLatin1Char(')')) || from > inside.size() - 1)
                return answer(delta ? QStringLiteral("***Syntax Error - no closing parenthesis for DELTAHRS() "
                                                     "function - expecting DELTAHRS(x)***")
                                    : QStringLiteral("***Syntax Error - no closing parenthesis for HRSAGO() "
                                                     "function - expecting HRSAGO(x)***"));
            const QString x = inside.mid(from, inside.size() - 1 - from);
            if (x.isEmpty()) {
                QueryAnswer a = answer(
                    delta ? QStringLiteral("***Syntax Error - no number given for DETAHRS() function - expecting "
                                           "DELTAHRS(x)***")
                          : QStringLiteral("***Syntax Error - no number given for HRSAGO() function - expecting "
                                           "HRSAGO(x)***"));
                a.logText = Strings::get(delta ? QStringLiteral("Error in tag when parsing DELTAHRS(x) - x must be at "
                                                                "least 1 digit")
                                               : QStringLiteral("Error in tag when parsing HRSAGO(x) - x must be at "
                                                                "least 1 digit"));
                return a;
            }
            bool ok = false;
            // Text that is not a number counts as 0 hours and does not give an error.
            double hours = x.toDouble(&ok);
            if (!ok)
                hours = 0;
            // The finiteness test is needed because "nan" parses as a number and would pass both
            // comparisons.
            if (!std::isfinite(hours) || hours < 0 || hours > QueryPeriods::kMaxHours)
                return answer(QStringLiteral("N/A"));
            value = delta ? m_host.getDeltaXHrsConverted(s, hours) : m_host.getDataXHrsAgoConverted(s, hours);
            if (value == kNoSample)
                return answer(QStringLiteral("N/A"));
        } else if (mode == u"DELTACHAR") {
            // The arrow comes from the change over one hour, with the steep limit tested before
            // the gentle one on each side. A change of exactly 1.5 or -1.5 still counts as steady.
            double d = m_host.getHourDelta(s);
            if (d == kNoSample)
                return answer(QStringLiteral("N/A"));
            // Example: a rise of 0.05 inches becomes 1.693 and gives the gentle arrow; unconverted
            // it would pass for steady.
            if (s == 4 && m_host.get_units(4) == 1)
                d *= 33.86;  // pressure is judged in millibars
            if (d > 3)
                return answer(QStringLiteral("↑"));
            if (d > 1.5)
                return answer(QStringLiteral("↗"));
            if (d < -3)
                return answer(QStringLiteral("↓"));
            if (d < -1.5)
                return answer(QStringLiteral("↘"));
            return answer(QStringLiteral("→"));
        } else {
            // The last case is 24HRSAGO: the other words of kModes have been handled by now.
            value = mode == u"DELTA1"    ? m_host.getHourDelta(s)
                    : mode == u"DELTA24" ? m_host.get24HourDelta(s)
                                         : m_host.getData24HrsAgoConverted(s);
            if (value == kNoSample)
                return answer(QStringLiteral("N/A"));
        }
        return answer(number(value, m_variable.patterns[Relative]));
    }

    // Query types are 1 maximum, 2 minimum, 3 average and 4 total; column picks the matching
    // number format. A word that is none of the spellings below is treated as a total.
    QueryAnswer statistics(const QString& function, const QString& period, bool withTime) const
    {
        int s = m_variable.selector;
        int type = 4;
        Column column = Total;
        if (function == u"MAX" || function == u"MAXIMUM") {
            type = 1, column = Max;
            // The maximum of WINDSPEED is taken from the gusts: 12 is WINDGUST's selector. Minimum
            // and average stay with 5.
            if (s == 5)
                s = 12;
        } else if (function == u"MIN" || function == u"MINIMUM") {
            type = 2, column = Min;
        } else if (function == u"AVERAGE" || function == u"AV") {
            type = 3, column = Average;
        }

        // Today's rain total is the live value under selector 14, so this case needs neither the
        // period look-up nor the statistics service.
        if (period == u"TODAY" && type == 4 && s == 7) {
            const double rain = live(14);
            return answer(missing(rain) ? QStringLiteral("N/A") : number(rain, InchesOr1));
        }

        const QueryPeriod p = QueryPeriods::resolve(period, Clock::current().nowAsDate(),
                                                    Settings::rainSeasonStartMonth.get(),
                                                    m_host);
        // A period that cannot be resolved brings its own answer text and perhaps a log text,
        // which are passed on.
        if (!p.ok()) {
            QueryAnswer a = answer(p.answer);
            if (!p.logText.isEmpty())
                a.logText = Strings::get(p.logText);
            return a;
        }
        // Indices count minutes back from the newest sample, so the older end has the larger
        // index. Equal ends pass.
        if (p.older_index < p.newer_index)
            return answer(QStringLiteral("N/A"));  // nothing lies between the ends

        // Tested by selector, which covers both DAILYSUN and SUNSHINEHOURS.
        if (s == 50 && type != 4 && type != 1)
            return answer(QStringLiteral("***Error - Only TOTAL or MAX can be used for sunshine hours***"));
        if (m_name == u"DAILYRAIN" && type != 1 && type != 3)
            return answer(QStringLiteral("***Error - Only MAX or AVERAGE can be used for daily rain***"));
        // These rules go by name because the selector is not unique: H1 also has 70, and a test on
        // that number would refuse H1:MAX.
        if (type != 4) {
            if (m_name == u"RAINDAYS")
                return answer(QStringLiteral("***Error - Only TOTAL can be used for rain days***"));
            if (m_name == u"FROSTDAYS")
                return answer(QStringLiteral("***Error - Only TOTAL can be used for frost days***"));
            if (m_name == u"SNOWDAYS")
                return answer(QStringLiteral("***Error - Only TOTAL can be used for snow days***"));
        }
        // The difference cannot be negative after the check above. A year of 365 days is 525600
        // minutes and passes.
        if ((m_name == u"HUMIDEX" || m_name == u"AT_AUS" || m_name == u"AT_US") &&
            p.older_index - p.newer_index > kYearOfMinutes)
            return answer(QStringLiteral("***Error - A maximum period of 1 year from now allowable for AT_US, AT_AUS, "
                                         "HUMIDEX variables***"));

        StatsQuery q;
        q.query_type = type;
        q.data_selector = s;
        q.older_index = p.older_index;
        q.newer_index = p.newer_index;
        q.fromOlderMinute = p.fromOlderMinute;
        q.location = 0;
        const std::optional<StatsQueryReply> reply = m_host.handleQuery(q);

        if (withTime) {
            if (type == 3)
                return answer(QStringLiteral("***Error - No time available for averages***"));
            if (m_name == u"RAINDAYS" || m_name == u"FROSTDAYS" || m_name == u"SNOWDAYS")
                return answer(QStringLiteral("***Error - No time available for %1***").arg(m_name));
            // Totals have no time of their own.
            if (noReply(reply) || type == 4 || reply->time <= 0)
                return answer(QStringLiteral("N/A"));
            return answer(timeText(reply->time, p.timeOnly, period));
        }
        if (noReply(reply))
            return answer(QStringLiteral("N/A"));
        double value = reply->value;
        // The offsets belong to rain totals alone. The resolved period says through its flags
        // which of them apply, and both may be added.
        if (m_name == u"RAIN" && type == 4) {
            if (p.rainOffsetFlag)
                value += Settings::rainSeasonOffset.get();
            if (p.rainAnnualOffsetFlag)
                value += Settings::rainAnnualOffset.get();
        }
        return answer(number(value, m_variable.patterns[column]));
    }

    // DAILYRAIN and DAILYSUN get a date without a time of day. For the others a bare time needs
    // timeOnly, and the LAST periods listed get the date even then.
    QString timeText(double time, bool timeOnly, const QString& period) const
    {
        const bool iso = m_context.iso8601TimeFlag;
        QString pattern;
        if (m_name == u"DAILYRAIN" || m_name == u"DAILYSUN")
            pattern = iso ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("d MMM yyyy");
        else if (timeOnly && period != u"LASTWEEK" && period != u"LASTMONTH" && period != u"LASTYEAR" &&
                 period != u"LASTSEASON")
            pattern = iso ? QStringLiteral("HH:mm:ss") : m_24hour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm a");
        else
            pattern = iso        ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")
                      : m_24hour ? QStringLiteral("d MMM yyyy HH:mm")
                                 : QStringLiteral("d MMM yyyy h:mm a");
        return DateFormat::format(time, pattern);
    }

    const StatQueryHost& m_host;
    const QueryContext m_context;
    bool m_24hour = false;
    QString m_name;
    Variable m_variable;
};

} // namespace

// A fresh Evaluation per call keeps this const method free of state shared between callers.
QueryAnswer StatQueryEvaluator::evaluate(const QString& inside, const QueryContext& context) const
{
    return Evaluation(*m_host, context).run(inside);
}

std::optional<QString> StatQueryEvaluator::insideOfTag(const QString& text)
{
    const qsizetype start = text.indexOf(u"STAT$");
    if (start < 0)
        return std::nullopt;
    // The search starts after the five characters of the opener, whose own dollar sign would
    // otherwise be found. In xSTAT$RAIN:CURRENT$ start is 1 and end 18, which leaves the 12
    // characters RAIN:CURRENT.
    const qsizetype end = text.indexOf(QLatin1Char('$'), start + 5);
    if (end < 0 || end >= 4000000)
        return std::nullopt;
    return text.mid(start + 5, end - start - 5);
}
