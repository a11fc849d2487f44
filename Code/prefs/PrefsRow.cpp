/*
 * Describes as data how each stored setting relates to a control, and supplies the two helpers
 * that unpack a row's compact text. PrefsBinder walks the table for everything it does: controls()
 * tells it which widgets to find, keys() which entries a colour occupies, and form, group and
 * flags how and when they are written. A new setting that fits an existing form needs a row here
 * and a control whose object name matches it. Nothing checks the names when the program is built,
 * and a misspelt control name makes the binder pass over the row silently.
 */
#include "prefs/PrefsRow.h"

#include <QStringList>

// Gives the object names in the order written in the row, and callers rely on that order. For a
// Coordinate row the binder takes the first three as degrees, minutes and hundredths and the
// fourth as the hemisphere pop-up, and does nothing unless there are exactly four. The other forms
// that use a control look at the first name only. writeGroup() also searches this list to learn
// whether the edited control belongs to the row.
QStringList PrefsRow::controls() const
{
    // The Literal rows have no control. Their empty list means that listen() connects nothing and
    // show() returns early, while read() supplies their fixed text before it asks for controls.
    // They are thus written along whenever their group is: editing the elevation also stores "1"
    // under locationSet.
    if (!control)
        return {};
    // "latDegrees,latMinutes,latMinutesH,latNorthSouth" gives four names, and a name without a
    // comma gives a list of one. Empty parts are dropped, so a trailing comma does no harm, but
    // blanks are not trimmed: a space after a comma would become part of the next name, no widget
    // would match it, and the binder would skip the whole row.
    return QString::fromLatin1(control).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Gives the names under which the row's value is stored. The binder asks for them only for colours
// and uses the plain key for the other forms, so another form that spread over several keys would
// need changes in show() and read() as well.
QStringList PrefsRow::keys() const
{
    // For a colour this is only a stem: the binder neither reads nor writes a setting under the
    // bare name, though fillRow() still finds the row by it.
    const QString k = QString::fromLatin1(key);
    // "dockText" becomes dockTextRed, dockTextGreen and dockTextBlue. The binder indexes the list
    // as 0, 1 and 2 for the three components, so changing the order would swap the colours of
    // settings already stored. No alpha is kept here; the graphs' background and foreground alpha
    // have Float rows of their own.
    if (form == PrefsForm::Colour)
        return {k + QLatin1String("Red"), k + QLatin1String("Green"), k + QLatin1String("Blue")};
    // A Coordinate has one key despite its four controls, because the parts are packed into a
    // single number before they are stored.
    return {k};
}

// The values of a row are, in order, key, control names, form, group, literal and flags; the last
// two may be left out. The literal is the text to store for a Literal row and the keychain account
// for a Secret row, and a row with only a flag passes nullptr in its place. Key and control are
// separate because they can differ: HighResGraphs is shown by HighResGraphsCB, and Location1search
// and Location1 share locationText. Changing a key loses touch with the value users have stored,
// whereas a control can be renamed together with its widget.
const std::vector<PrefsRow>& prefsTable()
{
    using F = PrefsForm;
    // The group decides what one edit stores. Ticking dockShowTime reads and saves the whole
    // "general" group, e-mail fields included, so a control there must hold its stored value
    // before the user can edit a neighbour. OnlyFromSender takes a row out of that: changing
    // frameColour stores its three keys and no other colour, while dockText, without the flag,
    // goes with every edit in graphColours. For SampleTime the flag means that ticking
    // AdaptiveSampleTimeCB leaves the period alone, while choosing a period stores both.
    static const std::vector<PrefsRow> table = {
        // Sampling (the time base reads these at every tick).
        {"AdaptiveSampleTimeCB", "AdaptiveSampleTimeCB", F::State, "sampling"},
        // A stored period no item carries is kept until the pop-up itself is used.
        {"SampleTime", "SampleTime", F::Tag, "sampling", nullptr, PrefsRow::OnlyFromSender},

        // The station's name ...
        {"Location1search", "locationText", F::Value, "location", nullptr, PrefsRow::WrittenByWindow},
        {"Location1InUse", nullptr, F::Literal, "location", "YES"},
        {"Location1", "locationText", F::Text, "location", nullptr, PrefsRow::NotShown},
        // ... and its position, written with the name or on its own.
        {"locationSet", nullptr, F::Literal, "position", "1"},
        {"locLatitude", "latDegrees,latMinutes,latMinutesH,latNorthSouth", F::Coordinate, "position"},
        {"locLongitude", "longDegrees,longMinutes,longMinutesH,longEastWest", F::Coordinate, "position"},
        {"locElevation", "elevation", F::Value, "position"},

        // Units.
        {"temperatureUnitsMenu", "temperatureUnitsMenu", F::Index, "units"},
        {"dewpointUnitsMenu", "dewpointUnitsMenu", F::Index, "units"},
        {"pressureUnitsMenu", "pressureUnitsMenu", F::Index, "units"},
        {"windspeedUnitsMenu", "windspeedUnitsMenu", F::Index, "units"},
        {"winddirectionUnitsMenu", "winddirectionUnitsMenu", F::Index, "units"},
        {"precipitationUnitsMenu", "precipitationUnitsMenu", F::Index, "units"},
        {"heightUnitsMenu", "heightUnitsMenu", F::Index, "units"},
        {"timeUnitsMenu", "timeUnitsMenu", F::Index, "units"},
        {"lockTempDew", "lockTempDew", F::State, "units"},

        // Dock icon.
        {"dockUpdateTime", "dockUpdateTime", F::Value, "dockTime"},
        {"dockShowTemperature", "dockShowTemperature", F::State, "general"},
        {"dockShowDewpoint", "dockShowDewpoint", F::State, "general"},
        {"dockShowWindchill", "dockShowWindchill", F::State, "general"},
        {"dockShowPressure", "dockShowPressure", F::State, "general"},
        {"dockShowWindspeed", "dockShowWindspeed", F::State, "general"},
        {"dockShowWinddirection", "dockShowWinddirection", F::State, "general"},
        {"dockShowPrecipitation", "dockShowPrecipitation", F::State, "general"},
        {"dockShowTime", "dockShowTime", F::State, "general"},
        {"dockShowCurrent", "dockShowCurrent", F::State, "general"},

        // Colours of the history graphs: each control writes only its own
        // keys, and the Dock text colour goes along with every one of them.
        {"Location1Colour", "Location1Colour", F::Colour, "graphColours", nullptr, PrefsRow::OnlyFromSender},
        {"backgroundColour", "backgroundColour", F::Colour, "graphColours", nullptr, PrefsRow::OnlyFromSender},
        {"backgroundAlpha", "backgroundAlpha", F::Float, "graphColours", nullptr, PrefsRow::OnlyFromSender},
        {"foregroundAlpha", "foregroundAlpha", F::Float, "graphColours", nullptr, PrefsRow::OnlyFromSender},
        {"graphLineWidth", "graphLineWidth", F::Float, "graphColours", nullptr, PrefsRow::OnlyFromSender},
        {"missingDataColour", "missingDataColour", F::Colour, "graphColours", nullptr, PrefsRow::OnlyFromSender},
        {"useGraphColorCB", "useGraphColorCB", F::State, "graphColours", nullptr, PrefsRow::OnlyFromSender},
        {"missingDataStyle", "missingDataStyle", F::Index, "graphColours", nullptr, PrefsRow::OnlyFromSender},
        {"dockText", "dockText", F::Colour, "graphColours"},
        // ... and of the current-conditions dials.
        {"gaugeBackgroundColour", "gaugeBackgroundColour", F::Colour, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},
        {"frameColour", "frameColour", F::Colour, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},
        {"frameFillColour", "frameFillColour", F::Colour, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},
        {"mercuryColour", "mercuryColour", F::Colour, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},
        {"gaugeTextColour", "gaugeTextColour", F::Colour, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},
        {"gaugePointerColour", "gaugePointerColour", F::Colour, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},
        {"gaugePointer2Colour", "gaugePointer2Colour", F::Colour, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},
        {"gaugeFrameWidth", "gaugeFrameWidth", F::Float, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},
        {"gaugeFillGradient", "gaugeFillGradient", F::Index, "gaugeColours", nullptr, PrefsRow::OnlyFromSender},

        // Graph and gauge look, thresholds (typed in the user's units).
        {"GaugeShadowsCB", "GaugeShadowsCB", F::State, "misc"},
        {"GraphShadowsCB", "GraphShadowsCB", F::State, "misc"},
        {"GustDotsCB", "GustDotsCB", F::State, "misc"},
        {"blueThermometersCB", "blueThermometersCB", F::State, "misc"},
        {"LiveWindVectorCB", "LiveWindVectorCB", F::State, "misc"},
        {"HighResGraphs", "HighResGraphsCB", F::State, "misc"},
        {"tempGaugeMaxF", "tempGaugeMaxF", F::Integer, "misc"},
        {"tempGaugeMaxC", "tempGaugeMaxC", F::Integer, "misc"},
        {"degreeDaysShowOnStatsCB", "degreeDaysShowOnStatsCB", F::State, "misc"},
        {"HdegreeDaysRefTemperature", "HdegreeDaysRefTemperature", F::UserTemperature, "misc"},
        {"CdegreeDaysRefTemperature", "CdegreeDaysRefTemperature", F::UserTemperature, "misc"},
        {"NOAAHighTemperatureF", "NOAAHighTemperatureF", F::UserTemperature, "misc"},
        {"NOAALowTemperatureF", "NOAALowTemperatureF", F::UserTemperature, "misc"},
        {"ShowSolar", "ShowSolar", F::State, "solar"},

        // Statistics and display keys of the general group.
        {"rainSeasonStartMonth", "rainSeasonStartMonth", F::Tag, "general"},
        {"rainSeasonOffset", "rainSeasonOffset", F::Value, "general"},
        {"rainAnnualOffset", "rainAnnualOffset", F::Value, "general"},
        {"rainDayValue", "rainDayValue", F::UserRain, "general"},
        {"statsFontSize", "statsFontSize", F::Tag, "general"},
        {"WindDirPlotStyle", "WindDirPlotStyle", F::Index, "general"},
        {"floaterLocation", "floaterLocation", F::Index, "general"},
        {"ConfirmQuitCB", "ConfirmQuitCB", F::State, "general"},

        // The simple web site.
        {"webPageMasterSwitch", "webPageMasterSwitch", F::State, "webOptions"},
        {"FTPEnabled", "FTPEnabled", F::State, "webOptions"},
        {"FTPUploadRateMenu", "FTPUploadRateMenu", F::Index, "webOptions"},
        {"FTPLog", "FTPLog", F::State, "webOptions"},
        {"webCamEnabled", "webCamEnabled", F::State, "webOptions"},
        {"remoteWebCam", "remoteWebCam", F::State, "webOptions"},
        {"remoteWebCamURL", "remoteWebCamURL", F::Text, "webOptions"},
        {"wpAddJournal", "wpAddJournal", F::State, "webOptions"},
        {"enableBGCheckbox", "enableBGCheckbox", F::State, "webOptions"},
        {"kicker", "kicker", F::State, "webOptions"},
        {"checkUpdatesAllowed", "checkUpdates", F::State, "webOptions"},
        {"bgPathText", "bgPathText", F::Path, "webOptions"},
        {"wpTitleText", "wpTitleText", F::Text, "webText"},
        {"wpLoc1Notes", "wpLoc1Notes", F::Text, "webText"},

        // The custom web pages.
        {"customWebUploadRateMenu", "customWebUploadRateMenu", F::Tag, "customWeb"},
        {"CustomWebPagesEnabled", "CustomWebPagesEnabled", F::State, "customWeb"},
        {"CustomWebPagesFTPEnabled", "CustomWebPagesFTPEnabled", F::State, "customWeb"},
        {"CustomWebPagesSync", "customWebPagesSync", F::State, "customWeb"},
        {"CustomWebPageHTMLPath", "CustomWebPageHTMLPath", F::Path, "customWeb"},
        {"CustomWebPageImagesPath", "CustomWebPageImagesPath", F::Path, "customWeb"},
        {"CustomWebPageSavePath1", "CustomWebPageSavePath1", F::Path, "customWeb"},

        // Weather Underground; the password is the keychain item the upload reads.
        {"wundergroundStationID", "wundergroundStationID", F::Text, "wunderground"},
        {"wundergroundStationPwd", "wundergroundStationPwd", F::Secret, "wunderground",
         "Skyloom Wunderground Password"},
        {"wundergroundUpdateRate", "wundergroundUpdateRate", F::Value, "wunderground"},
        {"wundergroundRapdFire", "wundergroundRapdFire", F::State, "wunderground"},
        {"wundergroundUpdateRFRate", "wundergroundUpdateRFRate", F::Value, "wunderground"},
        {"wundergroundEnableHistoricalUploads", "wundergroundEnableHistoricalUploads", F::State, "wunderground"},
        {"wundergroundEnableHistoricalLogging", "wundergroundEnableHistoricalLogging", F::State, "wunderground"},
        {"com.ostrel.wunderground.log", "wundergroundEnableLogging", F::State, "wunderground"},
        {"wundergroundUploadIndoor", "wundergroundUploadIndoor", F::State, "wunderground"},

        // CWOP.
        {"CWOPStationID", "CWOPStationID", F::Text, "CWOP"},
        {"CWOPSaveWXNOW", "CWOPSaveWXNOW", F::State, "CWOP"},
        {"CWOPLogOperationCheckBox", "CWOPLogOperationCheckBox", F::State, "CWOP"},

        // The custom HTTP upload.
        {"CustomCGIURL", "custom_cgiURL", F::Text, "customCGI"},
        {"CustomCGIUpdateRate", "custom_cgiUpdateRate", F::Value, "customCGI"},
        {"send_local_CB", "send_local_CB", F::State, "customCGI"},

        // E-mail; the server password is the keychain item the mail service reads.
        {"Email1", "emailText", F::Text, "general"},
        {"Email2", "emailText2", F::Text, "general"},
        {"UserText", "userTextOutlet", F::Text, "general"},
        {"emailFromSL", "emailFrom", F::Text, "general"},
        {"emailSMTPServer", "emailSMTPServer", F::Text, "general"},
        {"emailUserName", "emailUserName", F::Text, "general"},
        {"emailPassword", "emailPassword", F::Secret, "general", "emailPassword"},
        {"emailAuth", "emailAuth", F::State, "general"},
        {"emailSMTPPort", "emailSMTPPort", F::Value, "general"},
        {"sendAdminEmail", "sendAdminEmail", F::State, "general"},
        {"sendRecordEmail", "sendRecordEmail", F::State, "general"},
        {"DailyTestEmail", "testEmailSwitch", F::State, "general"},
        {"forcastEmailCheckBox", "forcastEmailCheckBox", F::State, "general"},
        {"emailTemperature", "emailTemperature", F::State, "general"},
        {"emailDewpoint", "emailDewpoint", F::State, "general"},
        {"emailPressure", "emailPressure", F::State, "general"},
        {"emailWindspeed", "emailWindspeed", F::State, "general"},

        // The built-in alerts; the items they open are chosen by openPanelDidEnd.
        {"iceAlertEmail", "iceAlertEmail", F::State, "general"},
        {"iceAlertLaunch", "iceAlertLaunch", F::State, "general"},
        {"rainAlertEmail", "rainAlertEmail", F::State, "general"},
        {"rainAlertLaunch", "rainAlertLaunch", F::State, "general"},
        {"rainAlertTriggerMenu", "rainAlertTriggerMenu", F::Index, "general"},
        {"skyAlertEmail", "skyAlertEmail", F::State, "general"},
        {"skyAlertLaunch", "skyAlertLaunch", F::State, "general"},
        {"skyAlertTriggerMenu", "skyAlertTriggerMenu", F::Index, "general"},
        {"skyAlertTriggerTimeMenu", "skyAlertTriggerTimeMenu", F::Index, "general"},
        {"iceAlertLaunchPath", "iceAlertLaunchPath", F::Path, "general"},
        {"rainAlertLaunchPath", "rainAlertLaunchPath", F::Path, "general"},
        {"skyAlertLaunchPath", "skyAlertLaunchPath", F::Path, "general"},

        // The rain-bucket alert (read when it next runs).
        {"RBEmailWhenTriggeredCB", "RBEmailWhenTriggeredCB", F::State, "rainBucket"},
        {"RBUserItemWhenTriggeredCB", "RBUserItemWhenTriggeredCB", F::State, "rainBucket"},
        {"RBUserItemWhenTriggeredPath", "RBUserItemWhenTriggeredPath", F::Path, "rainBucket"},
        {"RBClearInSecs", "RBClearInSecs", F::Value, "rainBucket"},
        {"RBClearRainRateCB", "RBClearRainRateCB", F::State, "rainBucket"},
        {"RBEmailWhenClearedCB", "RBEmailWhenClearedCB", F::State, "rainBucket"},
        {"RBUserItemWhenClearedCB", "RBUserItemWhenClearedCB", F::State, "rainBucket"},
        {"RBUserItemWhenClearedPath", "RBUserItemWhenClearedPath", F::Path, "rainBucket"},

        // When the station's data go stale: an item to open, a sound to repeat.
        {"CFUserItemCB", "CFUserItemCB", F::State, "general"},
        {"CFUserItemPath", "CFUserItemPath", F::Path, "general"},
        {"CFPlaySoundCB", "CFPlaySoundCB", F::State, "general"},
        {"CFSoundFilePath", "CFSoundFilePath", F::Path, "general"},
        {"CFSoundRepeatInSecs", "CFSoundRepeatInSecs", F::Value, "general"},

        // Speech and notifications.
        {"Speech", "speechCurrent", F::State, "general"},
        {"SpeechDeltas", "SpeechDeltas", F::State, "general"},
        {"SpeechTime", "SpeechTime", F::State, "general"},
        {"SpeechIfChanged", "speechOnlyIfChanged", F::State, "general"},
        {"SpeechOnTheHour", "SpeechOnTheHour", F::State, "general"},
        {"OPSpeechCB", "OPSpeechCB", F::State, "general"},
        {"notifications", "notifications", F::State, "general"},

        // The start-up and shut-down scripts.
        {"shutDownScriptDelay", "shutDownScriptDelay", F::Value, "scripts"},
        {"startUpScriptPath", "startUpScriptPath", F::Path, "scripts"},
        {"shutDownScriptPath", "shutDownScriptPath", F::Path, "scripts"},

        // Webcam and movies.
        {"WebCamGlobalEnabled", "WebCamEnabledCB", F::State, "webcam"},
        {"webCamSizeMenu", "webCamSizeMenu", F::Index, "webcam"},
        {"WebCamMovieSizeMenu", "WebCamMovieSizeMenu", F::Index, "webcam"},
        {"overlayHeaderText", "overlayHeaderText", F::Text, "webcam"},
        {"webcamRemoteFileURL", "sourceRemoteFileURL", F::Text, "webcam"},
        {"webcamLocalFilePath", "webcamLocalFilePath", F::Path, "webcam"},
        {"MovieCaptureRateInSeconds", "CaptureRateMenu", F::Tag, "webcam"},
        {"EnableMovie", "enableMovieCB", F::State, "webcam"},
        {"WebCamOverlayWeather", "SLoverlayWeatherCB", F::State, "webcam"},
        {"SLoverlayDeltasCB", "SLoverlayDeltasCB", F::State, "webcam"},
        {"WebCamOverlayTime", "SLoverlayTimeCB", F::State, "webcam"},
        {"WebCamDisableAtNight", "WebCamDisableAtNight", F::State, "webcam"},
        {"WebCamLog", "WebCamLog", F::State, "webcam"},
        {"MissingWebCamStopsLaunch", "WebCamStopsLaunch", F::State, "webcam"},
        {"MovieOneHourSecs", "MovieOneHourSecs", F::Value, "webcam"},
        {"MovieDissolvePart", "MovieDissolvePart", F::Value, "webcam"},

        // Imagery: a channel's box and its address are each written alone.
        {"imageryOn1", "imageryOn1", F::State, "imageryOn", nullptr, PrefsRow::OnlyFromSender},
        {"imageryOn2", "imageryOn2", F::State, "imageryOn", nullptr, PrefsRow::OnlyFromSender},
        {"imageryOn3", "imageryOn3", F::State, "imageryOn", nullptr, PrefsRow::OnlyFromSender},
        {"imageryURL1", "imageryURL1", F::Text, "imageryURL", nullptr, PrefsRow::OnlyFromSender},
        {"imageryURL2", "imageryURL2", F::Text, "imageryURL", nullptr, PrefsRow::OnlyFromSender},
        {"imageryURL3", "imageryURL3", F::Text, "imageryURL", nullptr, PrefsRow::OnlyFromSender},
        {"imageryUpdateMenu1", "imageryUpdateMenu1", F::Index, "imagery"},
        {"imageryUpdateMenu2", "imageryUpdateMenu2", F::Index, "imagery"},
        {"imageryUpdateMenu3", "imageryUpdateMenu3", F::Index, "imagery"},
        {"desktopImageMenu", "desktopImageMenu", F::Index, "imagery"},

        // FTPS.
        {"FTPS", "ftps", F::State, "ftps"},
        {"FTPSSkipCertCheck", "ftpsSkipCert", F::State, "ftps"},
    };
    // The table is built on the first call, and later calls return the same object, so the
    // reference stays good while the program runs. PrefsBinder takes its rows by value and works
    // on its own copy. Such a copy is cheap to keep, as its text pointers refer to string
    // literals, which last as long as the program; a row built at run time from temporary strings
    // would be left with dangling pointers.
    return table;
}
