#pragma once
// Speaks the weather after each stored sample: the current values, their
// trends over the last hour, the time, or a combination, optionally only on
// the first sample of each hour or only when something changed; and a
// one-sentence summary when the speech settings change. Main thread only.
//
// The current values are the station's newest sample's, the earlier ones the
// sample store's, both through the source the controller registers; the
// sentences go to the speaker (the program's SpeechOutput). Without one of
// the four current values no weather sentence is spoken.
#include <QString>

#include <limits>
#include <memory>
#include <optional>

class SpeechHost;

class SpeechManager
{
public:
    // DataSelectors of the four spoken quantities.
    enum Quantity { Temperature = 1, Dewpoint = 2, Pressure = 4, Windspeed = 5 };

    static SpeechManager& sharedInstance();
    // Tells the shared instance where the values come from and where the
    // sentences go; null: nowhere (the host's defaults).
    static void register_controller(std::shared_ptr<SpeechHost> host);

    // The preferences window, before it writes the four check boxes.
    void speak_speech_prefs_changes(bool speech, bool speechDeltas, bool speechTime, bool onTheHour);
    // After every stored sample (location 0).
    void speak_weather(int location);
    void speak_time();
    void speak_combined(int location, const QString& city);
    void speak_current(int location, const QString& city);
    void speak_deltas(int location, const QString& city);
    void Speak(const QString& text);

    // The sentences without speaking them (the speak_ operations speak these).
    QString combinedText(const QString& city) const;
    QString currentText(const QString& city) const;
    QString deltasText(const QString& city) const;
    QString timeText() const;
    static QString prefsSummary(bool speech, bool speechDeltas, bool speechTime, bool onTheHour);

private:
    SpeechManager();
    double now() const;
    double value(Quantity q) const;  // NaN without a reading
    bool haveEveryValue() const;
    QString units(int selector) const;
    QString timeForTemplates() const;
    QString trend(Quantity q, bool calmIsSteady) const;

    SpeechHost& host() const;

    std::shared_ptr<SpeechHost> m_host;
    int m_hour;   // the remembered local hour
};

// Where the spoken values come from and where the sentences go. Each
// default but the current value's is the answer without a program: no value
// a minute ago, a steady hour, no conditions, the program's spoken units, the
// clock's time, nothing said.
class SpeechHost
{
public:
    using Quantity = SpeechManager::Quantity;
    virtual ~SpeechHost() = default;
    // The newest sample's value (none without a reading), the stored value
    // one minute earlier (sample index 1, none when it holds no reading), in
    // user units, and the change over the last hour (none without a reading
    // at both ends).
    virtual std::optional<double> current(Quantity q) = 0;
    virtual std::optional<double> oneMinuteAgo(Quantity q);
    virtual std::optional<double> hourChange(Quantity q) { return current(q) ? std::optional<double>(0.0) : std::nullopt; }
    // The controller's current conditions text.
    virtual QString conditionsText() { return {}; }
    // The spoken units of a DataSelector.
    virtual QString unitsSpeech(int selector);
    // The time base's current time, seconds since 1970.
    virtual double now();
    // A speech setting changed: an engine that could not speak is tried again.
    virtual void speechSettingsChanged() {}
    // Speaks a sentence (the program's speech output).
    virtual void say(const QString& text) { Q_UNUSED(text); }
};
