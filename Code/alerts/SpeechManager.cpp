/*
 * Turns the station's newest sample into a spoken sentence. speak_weather is the gate: it applies
 * the hour and change settings, then picks one speak_ method, which fills a sentence template and
 * passes the text to Speak. Readings, units, time and output go through host(), so a registered
 * controller decides what is said and where it goes. The state carried from one pass to the next
 * is m_hour, the hour last let through the gate.
 */
#include "alerts/SpeechManager.h"

#include <cmath>
#include <limits>

#include <QDateTime>

#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "weather/UnitsLabels.h"

namespace {

// The string table's text for a sentence key when it takes the same
// arguments as the built-in text; the built-in text otherwise.
QString sentence(const char* key, const char* builtIn, const QVariantList& args)
{
    const QString fallback = QString::fromUtf8(builtIn);
    const QString k = QString::fromLatin1(key);
    QString text = Strings::get(k);
    // Getting the key itself back is taken as having no entry. A table text with other
    // placeholders is refused too, because the arguments are matched to the built-in text's
    // placeholders.
    if (text == k || !Strings::placeholdersMatch(text, fallback))
        text = fallback;
    return Strings::fill(text, args);
}

// Takes 15 arguments: time, place and conditions, then value, units and trend for four quantities.
// The order must stay that of the list in combinedText; kSpeak2 pairs with currentText (11
// arguments) and kSpeak3 with deltasText (6) in the same way.
const char* kSpeak1 = "%@ Weather at %@. %@. The temperature is %.1f %@ and %@. The dew point is %.1f %@ and %@. "
                      "The wind speed is %.1f %@ and %@. The pressure is %.1f %@ and %@.";
const char* kSpeak2 = "%@ Weather at %@. %@. The temperature is %.1f %@. The dew point is %.1f %@. The wind speed "
                      "is %.1f %@. The pressure is %.1f %@.";
const char* kSpeak3 = "%@ Changes at %@ over the last hour: the temperature is %@, the dew point is %@, the wind "
                      "speed is %@ and the pressure is %@.";

int localHour(double secondsSince1970)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0)).toLocalTime().time().hour();
}

} // namespace

// Starting from the present hour keeps an instance made at 14:20 silent under SpeechOnTheHour
// until the first sample at or after 15:00.
SpeechManager::SpeechManager() : m_hour(localHour(Clock::current().now())) {}

SpeechManager& SpeechManager::sharedInstance()
{
    static SpeechManager instance;
    return instance;
}

std::optional<double> SpeechHost::oneMinuteAgo(Quantity q)
{
    Q_UNUSED(q);
    return std::nullopt;
}

QString SpeechHost::unitsSpeech(int selector) { return UnitsLabels::getUnitsStringSpeech(selector); }

double SpeechHost::now() { return Clock::current().now(); }

void SpeechManager::register_controller(std::shared_ptr<SpeechHost> host) { sharedInstance().m_host = std::move(host); }

SpeechHost& SpeechManager::host() const
{
    // current() is pure virtual, so the default host needs this small subclass. Having no values,
    // it makes haveEveryValue false, and its inherited say drops the text, so callers need no null
    // check.
    struct None final : SpeechHost
    {
        std::optional<double> current(Quantity) override { return std::nullopt; }
    };
    static None none;
    return m_host ? *m_host : none;
}

double SpeechManager::now() const { return host().now(); }

double SpeechManager::value(Quantity q) const
{
    // NaN can get into a sentence only when a text method is called directly; speak_weather has
    // checked haveEveryValue before it builds one.
    return host().current(q).value_or(std::numeric_limits<double>::quiet_NaN());
}

bool SpeechManager::haveEveryValue() const
{
    for (Quantity q : {Temperature, Dewpoint, Windspeed, Pressure})
        if (!host().current(q))
            return false;
    return true;
}

QString SpeechManager::units(int selector) const { return host().unitsSpeech(selector); }

void SpeechManager::Speak(const QString& text) { host().say(text); }

void SpeechManager::speak_weather(int location)
{
    const bool speech = Settings::Speech.get(), deltas = Settings::SpeechDeltas.get(), time = Settings::SpeechTime.get(),
               ifChanged = Settings::SpeechIfChanged.get(), onTheHour = Settings::SpeechOnTheHour.get();
    const int h = localHour(now());
    // m_hour is updated on passes where SpeechOnTheHour is off as well, so switching it on in the
    // middle of an hour waits for the next one. It is also set before the readings are checked: a
    // sample with a missing value still uses up its hour.
    if (onTheHour && h == m_hour)
        return;
    m_hour = h;
    // No sentence is made up from a value the station did not give.
    if (!haveEveryValue()) {
        // The time needs no reading, so it can still be told, whatever the other speech settings
        // are.
        if (time)
            speak_time();
        return;
    }
    const QString place = location == 0 ? Settings::stationName() : QString();
    if (ifChanged) {
        // A quantity without a reading a minute ago has no known change.
        double sum = 0;
        for (Quantity q : {Temperature, Dewpoint, Windspeed, Pressure})
            if (const std::optional<double> before = host().oneMinuteAgo(q); before && std::isfinite(*before))
                sum += value(q) - *before;
        if (sum == 0)
            return;
    }
    // The first match wins, and time alone comes last because the three weather sentences carry
    // the time themselves through timeForTemplates. With speech and time set but not deltas,
    // speak_current runs and its sentence opens with the time; with nothing set, nothing is said.
    if (speech && deltas)
        speak_combined(location, place);
    else if (deltas)
        speak_deltas(location, place);
    else if (speech)
        speak_current(location, place);
    else if (time)
        speak_time();
}

QString SpeechManager::timeForTemplates() const
{
    // The templates begin with the time's placeholder, so a space fills it when SpeechTime is off.
    return Settings::SpeechTime.get() ? DateFormat::format(now(), QStringLiteral("h mm a")) : QStringLiteral(" ");
}

QString SpeechManager::timeText() const { return DateFormat::format(now(), QStringLiteral("h:mm a")); }

// The sign of the hour's change picks the word. calmIsSteady matters only for a fall: wind that
// went from 5 to 0 has a change of -5 and reads "steady" with the flag, as in combinedText, but
// "falling" without it, as in deltasText.
QString SpeechManager::trend(Quantity q, bool calmIsSteady) const
{
    const double current = value(q);
    // Without a reading an hour ago (or now) there is no trend to tell.
    const std::optional<double> change = host().hourChange(q);
    if (!change || !std::isfinite(*change))
        return Strings::get(QStringLiteral("N/A"));
    // Written as !(current > 0) so that a NaN current value counts as calm too.
    if (*change < 0 && !(calmIsSteady && !(current > 0)))
        return Strings::get(QStringLiteral("falling"));
    if (*change > 0)
        return Strings::get(QStringLiteral("rising"));
    return Strings::get(QStringLiteral("steady"));
}

QString SpeechManager::combinedText(const QString& city) const
{
    const QString conditions = host().conditionsText();
    // The numbers given to units() are the Quantity values of the readings beside them: 1, 2, 5
    // and 4, as wind is spoken before pressure.
    return sentence("speak1", kSpeak1,
                    {timeForTemplates(), city, conditions, value(Temperature), units(1), trend(Temperature, false),
                     value(Dewpoint), units(2), trend(Dewpoint, false), value(Windspeed), units(5),
                     trend(Windspeed, true), value(Pressure), units(4), trend(Pressure, false)});
}

QString SpeechManager::currentText(const QString& city) const
{
    const QString conditions = host().conditionsText();
    return sentence("speak2", kSpeak2,
                    {timeForTemplates(), city, conditions, value(Temperature), units(1), value(Dewpoint), units(2),
                     value(Windspeed), units(5), value(Pressure), units(4)});
}

QString SpeechManager::deltasText(const QString& city) const
{
    return sentence("speak3", kSpeak3,
                    {timeForTemplates(), city, trend(Temperature, false), trend(Dewpoint, false),
                     trend(Windspeed, false), trend(Pressure, false)});
}

void SpeechManager::speak_time() { Speak(timeText()); }

// The location is not used here or in the next two methods; speak_weather has already turned it
// into a place name.
void SpeechManager::speak_combined(int, const QString& city) { Speak(combinedText(city)); }

void SpeechManager::speak_current(int, const QString& city) { Speak(currentText(city)); }

void SpeechManager::speak_deltas(int, const QString& city) { Speak(deltasText(city)); }

QString SpeechManager::prefsSummary(bool w, bool c, bool t, bool h)
{
    if (!w && !c && !t)
        return Strings::get(QStringLiteral("Speech is off."));
    static const char* const kSentences[8] = {
        nullptr,
        "Just the current time will be spoken.",                                // T
        "The current changes will be spoken.",                                  // C
        "The current time and changes will be spoken.",                         // C T
        "The current weather will be spoken.",                                  // W
        "The current weather and time will be spoken.",                         // W T
        "The current weather and changes will be spoken.",                      // W C
        "The current weather and changes will be spoken along with the time.",  // W C T
    };
    // Weather counts 4, changes 2 and time 1, so weather with time gives row 5. Row 0 holds a null
    // pointer and cannot be reached, because the early return takes the case with all three off.
    const int row = (w ? 4 : 0) | (c ? 2 : 0) | (t ? 1 : 0);
    const QString prefix = h ? Strings::get(QStringLiteral("On the first sample past the hour ")) : QString();
    return prefix + Strings::get(QString::fromLatin1(kSentences[row]));
}

void SpeechManager::speak_speech_prefs_changes(bool w, bool c, bool t, bool h)
{
    host().speechSettingsChanged();
    // Compares the new choices with the stored ones, so this must run before the settings are
    // written; afterwards they would be equal and no summary would be spoken. The host is told
    // first, even when these four are unchanged.
    if (w == Settings::Speech.get() && c == Settings::SpeechDeltas.get() && t == Settings::SpeechTime.get()
        && h == Settings::SpeechOnTheHour.get())
        return;
    Speak(prefsSummary(w, c, t, h));
}
