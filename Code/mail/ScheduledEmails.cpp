// The composing side of MailManager: the daily schedule run after every
// sample (daily report, monthly report, daily data and forecast mails), the
// built-in alert mails, the custom alert rule mails and the test mail.
#include "mail/MailManager.h"

#include <QDateTime>

#include <cmath>

#include <fmt/format.h>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"

namespace {

// Rounds to a whole number; an exact half goes toward zero, NaN gives 0.
double roundHalfTowardZero(double x)
{
    // NaN is caught first because every comparison with it is false, so it would otherwise fall
    // through to the end and come back as NaN.
    if (std::isnan(x))
        return 0.0;
    // The whole part is cut toward zero, so the test below works the same for both signs: 2.6
    // gives 3 and -2.6 gives -3, while 2.5 and -2.5 stay at 2 and -2.
    const double t = std::trunc(x);
    // The comparison must stay strict: with >= an exact half would move away from zero. An
    // infinity also fails it, since infinity minus infinity is NaN, and is returned unchanged.
    if (std::fabs(x - t) > 0.5)
        return x > 0 ? t + 1.0 : t - 1.0;
    return t;
}

// A user-log line used as it stands (not a string-table key).
QString line(const QString& format, const QVariantList& args)
{
    // The empty key makes formatText fill `format` itself, so these log lines keep their wording
    // whatever the string table holds.
    return MailManager::formatText(QString(), format, args);
}

} // namespace

// ---------------------------------------------------------------------------
// The daily schedule

void MailManager::check_email_test()
{
    // The clock is read once, so the two time texts and the hour below all describe the same
    // moment, even when the pass runs across a change of hour.
    const double now = Clock::current().now();
    const QString nowText = formatTime(localized(QStringLiteral("%H:%M:%S %d-%b-%y")), now);
    const QString earlierText = formatTime(localized(QStringLiteral("%H:%M on %d-%b-%y")), now - 86400.0);
    // The local hour, 0 to 23. Both schedules compare it with the hour of the pass before, so they
    // react to a change of hour and not to a time of day.
    const qint64 h = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0)).toLocalTime().time().hour();

    // The addresses are read only at the points that mail: a change reaches
    // the next of them, and a pass in between reads nothing.
    if (last_run_hour == 23 && h == 0) {
        // Moved on before anything is mailed: the next pass, still in hour 0, finds 0 here and
        // takes the else branch, so one midnight gives one round of daily mails. As the field
        // starts at 0, a program started after midnight waits for the next 23 to 0 change.
        last_run_hour = h;
        const QString email1 = Settings::Email1.get();
        const QString email2 = Settings::Email2.get();
        if (Settings::DailyTestEmail.get()) {
            if (is_email_address_valid(1))
                send_24_hour_test(email1);
            if (is_email_address_valid(2))
                send_24_hour_test(email2);
        }
        // With all four tables switched off there is nothing to report, and no mail goes out
        // rather than one with only a heading.
        if (Settings::emailTemperature.get() || Settings::emailDewpoint.get() || Settings::emailWindspeed.get() || Settings::emailPressure.get()) {
            SL_DIAG(QStringLiteral("Processing Daily Data for email..."));
            // Composed once and shared by both addresses, because each enabled table walks a whole
            // day of minutes. The time 24 hours back is quoted as that of the first cell, matching
            // the oldest-first order of getDataString().
            const QString message = localized(QStringLiteral("Skyloom Daily Data Message posted at ")) + nowText
                                    + localized(QStringLiteral("\n\nNote: The latest sample is last in these tables. "
                                                               "The first data entry per table corresponds to "))
                                    + earlierText + createDataForLocation(0);
            if (is_email_address_valid(1))
                send_data(email1, message);
            if (is_email_address_valid(2))
                send_data(email2, message);
            SL_DIAG(QStringLiteral("Daily Data Email done."));
        }
    } else {
        // Every other pass must record its hour too; without this the 23 needed for the midnight
        // test would never be stored.
        last_run_hour = h;
    }

    // True on the first pass after the hour turns from 6 to 7, 15 to 16 or 23 to 0. Passes at
    // 6:59, 7:00 and 7:01 give false, true, false. Both hours must be seen: a program that had no
    // pass during hour 6 sends no forecast at 7.
    const bool forecastPoint = (last_forecast_hour == 6 && h == 7) || (last_forecast_hour == 15 && h == 16)
                               || (last_forecast_hour == 23 && h == 0);
    // Stored after the comparison that needs the old value, and before the check box is looked at.
    // Switching the box on at 7:30 therefore sends nothing until the next forecast point.
    last_forecast_hour = h;
    if (forecastPoint && Settings::forcastEmailCheckBox.get()) {
        if (is_email_address_valid(1))
            send_forecast(Settings::Email1.get());
        if (is_email_address_valid(2))
            send_forecast(Settings::Email2.get());
    }
}

// Builds the text block of the daily data mail: a heading with the station name, then one titled
// table for each quantity the user enabled, in the fixed order of the list below.
QString MailManager::createDataForLocation(int location)
{
    Q_UNUSED(location);
    // The same text serves as string-table key and as built-in wording, so the heading is complete
    // even when the table has no entry for it.
    QString out = formatText(QStringLiteral("\n\nData for "), QStringLiteral("\n\nData for "), {});
    out += formatText(QStringLiteral("%@ follows"), QStringLiteral("%@ follows"), {Settings::stationName()});
    struct Table
    {
        // A pointer to the setting, not its value: the list is built once, but the switch is read
        // again on each call.
        const Setting<bool>* enabled;
        const char* title;
        int selector;
    };
    // Selectors 1, 2, 5 and 4 are what the host is asked for. 4 is also the value getDataString()
    // tests to keep decimals, so pressure must keep that number in both places.
    static const Table tables[] = {
        {&Settings::emailTemperature, "\n\nTemperature\n", 1},
        {&Settings::emailDewpoint, "\n\nDewpoint\n", 2},
        {&Settings::emailWindspeed, "\n\nWindspeed\n", 5},
        {&Settings::emailPressure, "\n\nPressure\n", 4},
    };
    for (const Table& t : tables) {
        if (!t.enabled->get())
            continue;
        // The title is the lookup key including its line breaks; changing them here means changing
        // the table's entry as well.
        out += localized(QString::fromLatin1(t.title));
        out += getDataString(t.selector, 0);
    }
    return out;
}

// Writes one day of minute readings as tab-separated text, 12 cells to a row. 1440 minutes make
// 120 rows, each covering 12 minutes.
QString MailManager::getDataString(int selector, int where)
{
    Q_UNUSED(where);
    MailHost& source = host();
    std::string out;
    // Room for about eight characters per cell, separator included, so the string seldom has to
    // grow while it is filled.
    out.reserve(1440 * 8);
    int count = 0;
    // Index 1439 is the oldest minute and 0 the latest, so counting down puts the latest sample
    // last, as the mail's note tells the reader. The index is signed; an unsigned one would never
    // fall below 0 and the loop would not end.
    for (qint64 index = 1439; index >= 0; --index) {
        // A minute without a reading is an empty cell.
        if (const std::optional<double> reading = source.dataConvertedAtIndex(selector, index)) {
            // Pressure keeps its decimals, since rounding 29.92 to 30 would lose what matters; the
            // other quantities are shown as whole numbers.
            const double v = selector == 4 ? *reading : roundHalfTowardZero(*reading);
            // Up to 16 significant digits without trailing zeros: 29.92 prints as 29.92 and 30.0
            // as 30.
            fmt::format_to(std::back_inserter(out), "{:.16g}", v);
        }
        // Counted for empty minutes too, so that a gap leaves a blank cell and later readings keep
        // their column and row.
        ++count;
        // Cells 12, 24 and so on end a row. As 1440 is a multiple of 12, the text ends with a line
        // break and not with a tab.
        out += (count % 12 == 0) ? '\n' : '\t';
    }
    return QString::fromStdString(out);
}

// Adds the user's text and the end mark to tables already composed, and logs the outcome for this
// address. The result is not handed back, so a refusal for one address does not keep the caller
// from trying the other.
void MailManager::send_data(const QString& address, const QString& text)
{
    const QString body = text + localized(QStringLiteral("\n\nUser Text: ")) + Settings::UserText.get()
                         + localized(QStringLiteral("\n\nEND MESSAGE\n"));
    if (sendEmail(localized(QStringLiteral("Skyloom Daily Data Email")), body, address))
        log(line(QStringLiteral("Email: Daily Data Email sent to %@ with no error"), {address}));
    else
        log(line(QStringLiteral("***Email: Couldn't send Daily Data Email to %@***. Mail failure."), {address}));
}

// Sends the daily report and, around the start of a month, the monthly one as a second mail. The
// two are independent: the monthly mail is tried even when the daily one was refused.
void MailManager::send_24_hour_test(const QString& address)
{
    const QString userText = Settings::UserText.get();
    MailHost& data = host();

    // A report that could not be written has no path: the mail says so
    // rather than attach an older or broken file.
    const QString dailyPath = data.dailyRecordsAttachmentPath();
    const QString dailyBody =
        dailyPath.isEmpty()
            ? formatText(QStringLiteral("mail1missing"),
                         QStringLiteral("Message from Skyloom.\n\nThe daily weather report is missing: it could not "
                                        "be written.\n\nUser Text: %@\n<END MESSAGE>"),
                         {userText})
            : formatText(QStringLiteral("mail1"),
                         QStringLiteral("Message from Skyloom.\n\nThe daily weather report is attached.\n\nUser "
                                        "Text: %@\n<END MESSAGE>"),
                         {userText});
    // The path is passed on even when empty; "" stands for no attachment, which fits the "missing"
    // wording chosen above.
    if (sendEmailWithContentToAddressAttachment(localized(QStringLiteral("Skyloom Daily Email")), dailyBody, address,
                                                dailyPath))
        log(line(QStringLiteral("Email: Daily Report Email sent to %@ with no error"), {address}));
    else
        log(line(QStringLiteral("***Email: Couldn't send Daily Report Email to %@***. Mail failure."), {address}));

    // Looks three hours ahead (10800 s). In the midnight run of the 1st, 00:01 becomes 03:01 on
    // the 1st and the monthly mail follows; a call at 21:30 on the last day of a month reaches
    // 00:30 on the 1st and sends it too.
    const double soon = Clock::current().now() + 10800.0;
    // On other days the method ends here, before the host is asked for the monthly report.
    if (QDateTime::fromMSecsSinceEpoch(qint64(soon * 1000.0)).toLocalTime().date().day() != 1)
        return;
    const QString monthlyPath = data.monthlyRecordsAttachmentPath();
    const QString monthlyBody =
        monthlyPath.isEmpty()
            ? formatText(QStringLiteral("mail2missing"),
                         QStringLiteral("Message from Skyloom.\n\nThe monthly weather report is missing: it could "
                                        "not be written.\n\nUser Text: %@\n<END MESSAGE>"),
                         {userText})
            : formatText(QStringLiteral("mail2"),
                         QStringLiteral("Message from Skyloom.\n\nThe monthly weather report is attached.\n\nUser "
                                        "Text: %@\n<END MESSAGE>"),
                         {userText});
    if (sendEmailWithContentToAddressAttachment(localized(QStringLiteral("Skyloom Monthly Email")), monthlyBody,
                                                address, monthlyPath))
        log(line(QStringLiteral("Email: Monthly Report Email sent to %@ with no error"), {address}));
    else
        log(line(QStringLiteral("***Email: Couldn't send Monthly Report Email to %@***. Mail failure."), {address}));
}

// Mails the forecast texts as the host gives them at this moment; they are fetched again for each
// address.
void MailManager::send_forecast(const QString& address)
{
    MailHost& data = host();
    const QString forecast = data.currentForecast();
    const QString shortForecast = data.currentShortForecast();
    const QString userText = Settings::UserText.get();
    QString body;
    // Two keys are needed because the wordings take three and two texts: formatText uses a table
    // entry only when its placeholders match those of the built-in one.
    if (!shortForecast.isEmpty())
        body = formatText(QStringLiteral("forecast_mail_with_short"),
                          QStringLiteral("Message from Skyloom.\n\nForecast: %@\n\nShort forecast: %@\n\n"
                                         "User Text: %@\n<END MESSAGE>"),
                          {forecast, shortForecast, userText});
    else
        body = formatText(QStringLiteral("forecast_mail"),
                          QStringLiteral("Message from Skyloom.\n\nForecast: %@\n\nUser Text: %@\n<END MESSAGE>"),
                          {forecast, userText});
    if (sendEmail(localized(QStringLiteral("Skyloom Forecast Email")), body, address))
        log(line(QStringLiteral("Email: Forecast Email sent to %@ with no error"), {address}));
    else
        log(line(QStringLiteral("***Email: Couldn't send Forecast Email to %@***. Mail failure."), {address}));
}

// ---------------------------------------------------------------------------
// Built-in alert mails

namespace {

// The wordings in which the ice warning and the ice alert differ; sendIceMail() does the rest for
// both. All members have the same type and are filled by position, so swapped entries would still
// compile.
struct IceTexts
{
    const char* celsiusKey;
    const char* fahrenheitKey;
    const char* builtIn;      // %@ location, %.1f temperature, %@ user text; %@ unit follows the number
    const char* subjectKey;
    const char* sentLine;
    const char* failedLine;
};

} // namespace

// Composes and sends either ice mail but logs nothing, because only the callers know whether a
// refusal should be logged.
static bool sendIceMail(MailManager& m, const IceTexts& t, const QString& address, const QString& location)
{
    MailHost& data = MailManager::host();
    // Unit choice 0 for selector 1 means Celsius. This one flag picks the temperature asked for,
    // the string-table key and the unit sign, so the three cannot disagree.
    const bool metric = data.units(1) == 0;
    const double temperature = data.currentTemperatureInUnits(!metric);
    const QString key = QString::fromLatin1(metric ? t.celsiusKey : t.fahrenheitKey);
    QString builtIn = QString::fromUtf8(t.builtIn);
    // {unit} is no placeholder of formatText, so it is replaced first. What remains (%@, %.1f, %@)
    // takes location, temperature and user text in that order: with 1.5 in Celsius the sentence
    // reads "1.5 °C".
    builtIn.replace(QStringLiteral("{unit}"), metric ? QStringLiteral("°C") : QStringLiteral("°F"));
    const QString body = MailManager::formatText(key, builtIn, {location, temperature, Settings::UserText.get()});
    const bool ok = m.sendEmail(MailManager::localized(QString::fromLatin1(t.subjectKey)), body, address);
    return ok;
}

bool MailManager::ice_email_warning(const QString& address, int where, bool logFailure)
{
    static const IceTexts t{"ice1", "ice2",
                            "Message from Skyloom.\n\n***Ice Warning for %@***\n\nThe outside temperature is %.1f {unit}: "
                            "ice may form soon.\n\nUser Text: %@\n<END MESSAGE>",
                            "Skyloom ***Ice Warning***", "***Ice Warning*** Email sent to %@ with no error.",
                            "***Email: Couldn't send Ice Warning to %@***. Mail failure."};
    const bool ok = sendIceMail(*this, t, address, locationName(where));
    // Success is always logged; a refusal only when the caller wants it, so a caller that keeps
    // retrying does not fill the user log.
    if (ok || logFailure)
        log(line(QString::fromLatin1(ok ? t.sentLine : t.failedLine), {address}));
    return ok;
}

bool MailManager::ice_email_alert(const QString& address, int where, bool logFailure)
{
    static const IceTexts t{"ice3", "ice4",
                            "Message from Skyloom.\n\n***Ice Alert for %@***\n\nThe outside temperature is %.1f {unit}: "
                            "ice is likely.\n\nUser Text: %@\n<END MESSAGE>",
                            "Skyloom ***ICE ALERT***", "***Ice Alert*** Email sent to %@ with no error.",
                            "***Email: Couldn't send Ice Alert to %@***. Mail failure."};
    const bool ok = sendIceMail(*this, t, address, locationName(where));
    // Same rule as for the warning: `logFailure` silences the log line only, and the caller still
    // learns of the refusal from the result.
    if (ok || logFailure)
        log(line(QString::fromLatin1(ok ? t.sentLine : t.failedLine), {address}));
    return ok;
}

// Mails the current rain rate for a location. Unlike the ice mails, it logs every refusal.
bool MailManager::rain_email_alert(const QString& address, int where)
{
    MailHost& data = host();
    // The rate with the places it has elsewhere (tenths of a millimetre,
    // hundredths of an inch); none when the station gives none.
    const double rate = data.realTimeDataConverted(7);
    // NaN, an infinity or the host's "nothing" value of -10000 reads "N/A". Otherwise a rate of
    // 2.54 becomes "2.5 " with unit choice 0 and "2.54 " with another, followed by the unit and
    // "/h". The rate goes into the mail as text, since "N/A" would not fit a number placeholder.
    const QString rateText = !std::isfinite(rate) || rate <= -9999.0
        ? QStringLiteral("N/A")
        : QString::fromStdString(fmt::format("{:.{}f} ", rate, data.units(7) == 0 ? 1 : 2)) + data.unitsString(7)
            + QStringLiteral("/h");
    const QString body = formatText(
        QStringLiteral("rain1"),
        QStringLiteral("Message from Skyloom.\n\n***Rain Alert for %@***\n\nThe rain rate is %@.\n\nUser Text: %@\n<END MESSAGE>"),
        {locationName(where), rateText, Settings::UserText.get()});
    const bool ok = sendEmail(localized(QStringLiteral("Skyloom ***RAIN ALERT***")), body, address);
    log(line(ok ? QStringLiteral("***Rain Alert*** Email sent to %@ with no error.")
                : QStringLiteral("***Email: Couldn't send Rain Alert to %@***. Mail failure."),
             {address}));
    return ok;
}

bool MailManager::clear_sky_email_alert(const QString& address, int where)
{
    MailHost& data = host();
    // The time of composing, taken from the program's clock, not the time at which the mail is
    // delivered.
    const QString when = formatTime(QStringLiteral("%H:%M:%S %d-%b-%y"), Clock::current().now());
    const QString conditions = data.currentConditions(where);
    const QString body = formatText(
        QStringLiteral("clear1"),
        QStringLiteral("Message from Skyloom.\n\n***Clear Sky Alert for %@***\n\nThe sky is clear at %@.\n\n"
                       "Conditions: %@\n\nUser Text: %@\n<END MESSAGE>"),
        {locationName(where), when, conditions, Settings::UserText.get()});
    const bool ok = sendEmail(localized(QStringLiteral("Skyloom ***CLEAR SKY ALERT***")), body, address);
    log(line(ok ? QStringLiteral("***Clear Sky Alert*** Email sent to %@ with no error.")
                : QStringLiteral("***Email: Couldn't send Clear Sky Alert to %@***. Mail failure."),
             {address}));
    return ok;
}

// ---------------------------------------------------------------------------
// Custom alert rule mails

void MailManager::mailCustomAlerts(int location, const QString& text, const QString& alert_name, bool test)
{
    // Each valid address gets its own mail and its own log lines. The results are dropped, so a
    // refusal for the first address does not stop the second.
    if (is_email_address_valid(1))
        mailCustomAlert(Settings::Email1.get(), location, text, alert_name, test);
    if (is_email_address_valid(2))
        mailCustomAlert(Settings::Email2.get(), location, text, alert_name, test);
}

void MailManager::mailCustomAlertsClear(int location, const QString& text, const QString& alert_name, bool test)
{
    Q_UNUSED(test);
    if (is_email_address_valid(1))
        mailCustomAlertClear(Settings::Email1.get(), location, text, alert_name);
    if (is_email_address_valid(2))
        mailCustomAlertClear(Settings::Email2.get(), location, text, alert_name);
}

bool MailManager::mailCustomAlert(const QString& address, int where, const QString& text,
                                  const QString& alert_name, bool test)
{
    // Shared by the test and the real mail, whose bodies both take location, rule text and user
    // text in this order. The rule's text is an argument and not part of the pattern.
    const QVariantList bodyArgs{locationName(where), text, Settings::UserText.get()};
    if (test) {
        // The whole English wording is the string-table key. Editing it here cuts the link to the
        // table's entry, and the built-in text is used until the entry's key is changed too.
        const QString key = QStringLiteral(
            "Test Message from Skyloom.\n\n***Custom Alert Test for %@***\n\n%@\n\nUser Text: %@\n\n<END TEST>");
        const QString body = formatText(key, key, bodyArgs);
        // Logged before the attempt, so the user log shows the start and then the outcome, tied
        // together by the alert's name.
        log(line(QStringLiteral("***Custom Alert '%@' (Test) *** Sending test alert email..."), {alert_name}));
        const QString subjectKey = QStringLiteral("***Skyloom '%@' Test***");
        const bool ok = sendEmail(formatText(subjectKey, subjectKey, {alert_name}), body, address);
        // Both wordings name the alert first and the address second; the argument list below
        // serves either, so that order must be kept in both.
        log(line(ok ? QStringLiteral("***Custom Alert '%@'*** Test email sent to %@ with no error.")
                    : QStringLiteral("***Email: Couldn't send Custom Alert test email '%@' to %@***. Mail failure."),
                 {alert_name, address}));
        // A test ends here, so the text of a real alert is never sent for it.
        return ok;
    }
    const QString key = QStringLiteral(
        "Message from Skyloom.\n\n***Custom Alert for %@***\n\n%@\n\nUser Text: %@\n<END MESSAGE>");
    const QString body = formatText(key, key, bodyArgs);
    log(line(QStringLiteral("***Custom Alert '%@'*** Sending alert email..."), {alert_name}));
    const QString subjectKey = QStringLiteral("***Skyloom '%@' ALERT***");
    const bool ok = sendEmail(formatText(subjectKey, subjectKey, {alert_name}), body, address);
    log(line(ok ? QStringLiteral("***Custom Alert '%@'*** Email sent to %@ with no error.")
                : QStringLiteral("***Email: Couldn't send Custom Alert '%@' to %@***. Mail failure."),
             {alert_name, address}));
    return ok;
}

// The counterpart of mailCustomAlert() for a rule whose condition has ended: same arguments and
// log pattern, with a body and subject that say "Clear".
bool MailManager::mailCustomAlertClear(const QString& address, int where, const QString& text,
                                       const QString& alert_name)
{
    const QString key = QStringLiteral(
        "Message from Skyloom.\n\n***Custom Alert Clear for %@***\n\n%@\n\nUser Text: %@\n<END MESSAGE>");
    const QString body = formatText(key, key, {locationName(where), text, Settings::UserText.get()});
    log(line(QStringLiteral("***Custom Alert '%@' Clear*** Sending alert clear email..."), {alert_name}));
    const QString subjectKey = QStringLiteral("***Skyloom '%@' ALERT CLEAR***");
    const bool ok = sendEmail(formatText(subjectKey, subjectKey, {alert_name}), body, address);
    log(line(ok ? QStringLiteral("***Custom Alert Clear '%@'*** Email sent to %@ with no error.")
                : QStringLiteral("***Email: Couldn't send Custom Alert Clear '%@' to %@***. Mail failure."),
             {alert_name, address}));
    return ok;
}

// ---------------------------------------------------------------------------
// The test mail

bool MailManager::test_email(const QString& address,
                             const std::function<void(const QString& title, const QString& message)>& showSheet)
{
    const QString body = formatText(
        QStringLiteral("emailTest"),
        QStringLiteral("Test message from Skyloom.\n\nIf you can read this, Skyloom's e-mail settings work.\n\n"
                       "User Text: %@\n<END TEST>"),
        {Settings::UserText.get()});
    // An empty std::function throws when called, so a caller without a window may pass none. The
    // lambda captures by reference and must not outlive this call.
    auto sheet = [&](const QString& title, const QString& message) {
        if (showSheet)
            showSheet(title, message);
    };
    // Without an address nothing is sent or logged; the sheet asks for one. The result is true
    // here, so false is left to mean that a send was tried and failed.
    if (address.isEmpty()) {
        sheet(localized(QStringLiteral("Mail Test Failed")),
              localized(QStringLiteral("Please enter at least one email address to send to.")));
        return true;
    }
    // The alert mails are queued, but this one goes out on the caller's thread and waits for the
    // script, because the sheet has to show the real outcome. The two empty strings are the
    // ignored argument and the absent attachment.
    if (sendEmail1(localized(QStringLiteral("Skyloom Test Email")), body, address, QString(), QString())) {
        log(line(QStringLiteral("Test email sent to %@ OK."), {address}));
        const QString key = QStringLiteral("Skyloom has successfully sent a test email to %@.");
        sheet(localized(QStringLiteral("Mail Test OK")), formatText(key, key, {address}));
        return true;
    }
    // resultString() is added after the formatted sentence and not passed through formatText, so
    // the failure text appears exactly as it was stored.
    const QString message = formatText(QStringLiteral("test2"),
                                       QStringLiteral("Skyloom could not send a test email to %@."), {address})
                            + QStringLiteral("\n\n") + resultString();
    log(localized(QStringLiteral("Email: Test failed. Couldn't send error.")));
    sheet(localized(QStringLiteral("Mail Test Failed")), message);
    return false;
}
