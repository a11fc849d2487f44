#include "app/SettingsRegistry.h"

#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Network addresses of the factory settings.
constexpr const char* kLocation1Url = "https://www.wunderground.com/dashboard/pws/KCACUPER12";
constexpr const char* kLocation2Url = "https://www.wunderground.com/forecast/us/ca/cupertino";
constexpr const char* kLocation3Url = "https://www.wunderground.com/dashboard/pws/ISYDNEY178";
constexpr const char* kPlaceholderSender = "skyloom@example.com";
constexpr const char* kCwopHost1 = "cwop.aprs.net";
constexpr const char* kCwopHost2 = "rotate.aprs.net";
constexpr const char* kCwopHost3 = "rotate.aprs2.net";
constexpr const char* kCwopHost4 = "noam.aprs2.net";
constexpr const char* kCwopHost5 = "euro.aprs2.net";
constexpr const char* kImageryEurope =
    "https://eumetview.eumetsat.int/static-images/latestImages/EUMETSAT_MSG_RGBNatColourEnhncd_WesternEurope.jpg";
constexpr const char* kImageryGoesWest = "https://cdn.star.nesdis.noaa.gov/GOES18/ABI/FD/13/1808x1808.jpg";
constexpr const char* kImageryGoesEast = "https://cdn.star.nesdis.noaa.gov/GOES19/ABI/FD/13/1808x1808.jpg";

struct FactoryText
{
    const char* key;
    const char* value;
};

// Every factory value that is a fixed text, family by family. The folder keys
// and buildNumber are added by buildFactoryTable().
const FactoryText kFactoryTexts[] = {
    // Program and start-up
    {"NSAppSleepDisabled", "YES"},
    {"NSQuitAlwaysKeepsWindows", "NO"},
    {"docsVersion", "0"},
    {"checkUpdatesAllowed", "YES"},
    {"displayedUpdateVersion", "0"},
    {"displayedUpdateBuild", "0"},
    {"ConfirmQuitCB", "NO"},
    {"notifications", "1"},
    {"kicker", "NO"},
    {"sendAdminEmail", "YES"},
    {"startUpScriptPath", ""},
    {"shutDownScriptPath", ""},
    {"shutDownScriptDelay", "5.0"},
    {"locationSet", "NO"},

    // Station and sampling
    {"stationDriverName1", ""},
    {"stationDriverName2", ""},
    {"stationDriverName3", ""},
    {"stationCommsPort1", ""},
    {"stationCommsPort2", ""},
    {"stationCommsPort3", ""},
    {"stationIPAddress1", ""},
    {"stationIPAddress2", ""},
    {"stationIPAddress3", ""},
    {"stationType", "0"},
    {"HWLocation", "0"},
    {"SampleTime", "120"},
    {"AdaptiveSampleTimeCB", "YES"},
    {"windSpeedMultiplier", "1.0"},
    {"windSpeedMultiplierGust", "1.0"},
    {"WindChillWindType", "0"},
    {"SetHardwareClock", "YES"},
    {"SendPowerEmail", "YES"},
    {"DeleteLog", "NO"},
    {"ArchivePeriod", "60"},
    {"StationArchiveInterval", "1"},
    {"WizMonClearRainFall", "YES"},
    {"WS2300RainMultiplier", "1"},
    {"TwoMinuteWindRainClear", "0"},
    {"SendCustomClearsCB", "0"},
    {"lockDewTemp", "0"},
    {"com.ostrel.wlip.ShareWL", "YES"},

    // Station communications failure
    {"CFUserItemCB", "0"},
    {"CFUserItemPath", ""},
    {"CFPlaySoundCB", "0"},
    {"CFSoundFilePath", ""},
    {"CFSoundRepeatInSecs", "60"},

    // Locations and site
    {"Location1", "My Station"},
    {"Location2", "Cupertino, California"},
    {"Location3", "Sydney, New South Wales"},
    {"Location1search", "Local"},
    {"Location2search", "Cupertino"},
    {"Location3search", "Sydney"},
    {"Location1InUse", "YES"},
    {"Location2InUse", "YES"},
    {"Location3InUse", "YES"},
    {"Location1_URL", kLocation1Url},
    {"Location2_URL", kLocation2Url},
    {"Location3_URL", kLocation3Url},
    {"Location1decoderName", "Wunderground decoder"},
    {"Location2decoderName", "Wunderground decoder"},
    {"Location3decoderName", "Wunderground decoder"},
    {"Location1_URL2", ""},
    {"Location2_URL2", ""},
    {"Location3_URL2", ""},
    {"Location1decoderName2", ""},
    {"Location2decoderName2", ""},
    {"Location3decoderName2", ""},
    {"Location1_URL3", ""},
    {"Location2_URL3", ""},
    {"Location3_URL3", ""},
    {"Location1decoderName3", ""},
    {"Location2decoderName3", ""},
    {"Location3decoderName3", ""},
    {"Location1ColourRed", "0.0"},
    {"Location1ColourGreen", "0.0"},
    {"Location1ColourBlue", "1.000000"},
    {"Location2ColourRed", "0.209195"},
    {"Location2ColourGreen", "0.764706"},
    {"Location2ColourBlue", "0.143475"},
    {"Location3ColourRed", "1.000000"},
    {"Location3ColourGreen", "0.098005"},
    {"Location3ColourBlue", "0.133382"},
    {"locLatitude", "0"},
    {"locLongitude", "0"},
    {"locElevation", "0"},

    // Units
    {"temperatureUnitsMenu", "1"},
    {"dewpointUnitsMenu", "1"},
    {"pressureUnitsMenu", "1"},
    {"windspeedUnitsMenu", "1"},
    {"precipitationUnitsMenu", "1"},
    {"winddirectionUnitsMenu", "1"},
    {"heightUnitsMenu", "1"},
    {"timeUnitsMenu", "0"},

    // Rain season, statistics and reports
    {"rainSeasonStartMonth", "0"},
    {"rainSeasonOffset", "0"},
    {"rainAnnualOffset", "0"},
    {"rainDayValue", "1"},
    {"sendRecordEmail", "YES"},
    {"statsTypeButtons", "1"},
    {"statsFontSize", "10"},
    {"HdegreeDaysRefTemperature", "18.33333"},
    {"CdegreeDaysRefTemperature", "18.33333"},
    {"degreeDaysShowOnStatsCB", "NO"},
    {"NOAATypeButtons", "1"},
    {"NOAALowTemperatureF", "-17.76"},
    {"NOAAHighTemperatureF", "32.222222"},

    // Windows
    {"TempGraphWinOpen", "NO"},
    {"DewGraphWinOpen", "NO"},
    {"PressureGraphWinOpen", "NO"},
    {"WindspeedGraphWinOpen", "NO"},
    {"WinddirectionGraphWinOpen", "NO"},
    {"PrecipitationGraphWinOpen", "NO"},
    {"PrecipitationCGraphWinOpen", "NO"},
    {"RHGraphWinOpen", "NO"},
    {"IntRHGraphWinOpen", "NO"},
    {"IntTempGraphWinOpen", "NO"},
    {"HeatindexGraphWinOpen", "NO"},
    {"CloudbaseGraphWinOpen", "NO"},
    {"SolarRadiationGraphWinOpen", "NO"},
    {"UVGraphWinOpen", "NO"},
    {"GaugesWinOpen", "NO"},
    {"CCWinOpen", "NO"},
    {"StatsWinOpen", "NO"},
    {"JournalWinOpen", "NO"},
    {"controllerWinOpen", "YES"},
    {"logWinOpen", "YES"},
    {"ImageViewerWinOpen", "0"},
    {"webcamWinOpen", "0"},
    {"StatusWinOpen", "NO"},
    {"NOAAWinOpen", "0"},
    {"VControlPanel", "1"},
    {"Scale", "1"},
    {"MultiGraph", "NO"},
    {"floaterLocation", "0"},

    // Graphs and displays
    {"graphLineWidth", "1.7"},
    {"missingDataStyle", "0"},
    {"missingDataColourRed", "1.0"},
    {"missingDataColourGreen", "0.0"},
    {"missingDataColourBlue", "0.0"},
    {"useGraphColorCB", "NO"},
    {"backgroundColourRed", "1.0"},
    {"backgroundColourGreen", "1.0"},
    {"backgroundColourBlue", "1.0"},
    {"backgroundAlpha", "0.8"},
    {"foregroundAlpha", "0.8"},
    {"GraphShadowsCB", "1"},
    {"GustDotsCB", "1"},
    {"LiveWindVectorCB", "0"},
    {"HighResGraphs", "1"},
    {"WindDirPlotStyle", "1"},
    {"filter1", "0.0"},
    {"lockTempDew", "NO"},
    {"ShowSolar", "1"},
    {"ResetGaugesMinMaxAtMidnight", "YES"},

    // Dock icon
    {"AppleDockIconEnabled", "YES"},
    {"dockShowTemperature", "YES"},
    {"dockShowDewpoint", "YES"},
    {"dockShowWindchill", "YES"},
    {"dockShowPressure", "YES"},
    {"dockShowWindspeed", "YES"},
    {"dockShowWinddirection", "YES"},
    {"dockShowPrecipitation", "YES"},
    {"dockShowTime", "YES"},
    {"dockShowCurrent", "YES"},
    {"dockTextRed", "0.600000"},
    {"dockTextGreen", "0.600000"},
    {"dockTextBlue", "0.600000"},
    {"dockUpdateTime", "5.0"},

    // Gauges and thermometers
    {"gaugeBackgroundColourRed", "1.0"},
    {"gaugeBackgroundColourGreen", "1.0"},
    {"gaugeBackgroundColourBlue", "1.0"},
    {"frameColourRed", "0.0"},
    {"frameColourGreen", "0.0"},
    {"frameColourBlue", "0.0"},
    {"frameFillColourRed", "0.8793302"},
    {"frameFillColourGreen", "0.8914027"},
    {"frameFillColourBlue", "0.846028"},
    {"mercuryColourRed", "1.0"},
    {"mercuryColourGreen", "0.0"},
    {"mercuryColourBlue", "0.0"},
    {"gaugeTextColourRed", "0.0"},
    {"gaugeTextColourGreen", "0.0"},
    {"gaugeTextColourBlue", "0.0"},
    {"gaugePointerColourRed", "0.0"},
    {"gaugePointerColourGreen", "0.0"},
    {"gaugePointerColourBlue", "1.0"},
    {"gaugePointer2ColourRed", "1.0"},
    {"gaugePointer2ColourGreen", "0.0"},
    {"gaugePointer2ColourBlue", "0.0"},
    {"gaugeFrameWidth", "0.6384615"},
    {"gaugePointerWidth", "1.0"},
    {"gaugeFillGradient", "3"},
    {"GaugeShadowsCB", "1"},
    {"blueThermometersCB", "1"},
    {"tempGaugeMaxF", "100"},
    {"tempGaugeMinF", "0"},
    {"tempGaugeMaxC", "40"},
    {"tempGaugeMinC", "0"},
    {"OverrideMaxCustomGauges", "NO"},

    // E-mail
    {"Email1", ""},
    {"Email2", ""},
    {"Email3", ""},
    {"emailFromSL", kPlaceholderSender},
    {"emailSMTPServer", ""},
    {"emailSMTPPort", "25"},
    {"emailAuth", "0"},
    {"emailUserName", ""},
    {"emailPassword", ""},
    {"UserText", "Edit this text using Skyloom's email preferences to suit your needs..."},
    {"DailyTestEmail", "YES"},
    {"emailTemperature", "YES"},
    {"emailDewpoint", "YES"},
    {"emailPressure", "YES"},
    {"emailWindspeed", "YES"},
    {"forcastEmailCheckBox", "YES"},

    // Built-in alerts
    {"iceAlertEmail", "YES"},
    {"iceAlertLaunch", "NO"},
    {"iceAlertLaunchPath", ""},
    {"rainAlertEmail", "NO"},
    {"rainAlertTriggerMenu", "0"},
    {"rainAlertLaunch", "NO"},
    {"rainAlertLaunchPath", ""},
    {"skyAlertEmail", "NO"},
    {"skyAlertTriggerMenu", "0"},
    {"skyAlertTriggerTimeMenu", "2"},
    {"skyAlertLaunch", "NO"},
    {"skyAlertLaunchPath", ""},
    {"RBEmailWhenTriggeredCB", "0"},
    {"RBUserItemWhenTriggeredCB", "0"},
    {"RBUserItemWhenTriggeredPath", ""},
    {"RBClearInSecs", "1200"},
    {"RBClearRainRateCB", "0"},
    {"RBEmailWhenClearedCB", "0"},
    {"RBUserItemWhenClearedCB", "0"},
    {"RBUserItemWhenClearedPath", ""},

    // Speech
    {"Speech", "NO"},
    {"SpeechDeltas", "NO"},
    {"SpeechTime", "NO"},
    {"SpeechIfChanged", "NO"},
    {"SpeechOnTheHour", "NO"},

    // Web pages and FTP
    {"webPath", "~/Library/Application Support"},
    {"webPageMasterSwitch", "NO"},
    {"wpTitleText", "Skyloom"},
    {"wpLoc1Notes", "<H4> Page Notes</H4>You can enter information about your station in the 'Notes' field of the Simple Web Site section on the Web tab of Skyloom's preferences. You can use HTML  tags and Skyloom macro tokens. Useful items might be a description of the location, its latitude and longitude, which direction the web cam is facing etc."},
    {"wpAddJournal", "0"},
    {"enableBGCheckbox", "NO"},
    {"bgPathText", ""},
    {"HTTPGraphScale", "1.0"},
    {"FTPEnabled", "NO"},
    {"FTPUser", "Not Set"},
    {"FTPURL", "Not Set"},
    {"FTPLog", "YES"},
    {"FTPUploadRateMenu", "0"},
    {"UsePortFTP", "NO"},
    {"FTPS", "0"},
    {"FTPSSkipCertCheck", "0"},
    {"CustomWebPagesEnabled", "NO"},
    {"CustomWebPageHTMLPath", ""},
    {"CustomWebPageImagesPath", ""},
    {"customWebUploadRateMenu", "900"},
    {"CustomWebPagesFTPEnabled", "NO"},
    {"CustomWebFTPUser", "Not Set"},
    {"CustomWebFTPURL", "Not Set"},
    {"CustomWebPagesSync", "1"},
    {"remoteWebCam", "NO"},
    {"remoteWebCamURL", ""},

    // Observation uploads
    {"wundergroundEnabled", "0"},
    {"wundergroundStationID", ""},
    {"wundergroundStationPwd", ""},
    {"wundergroundUpdateRate", "5"},
    {"wundergroundUpdateRFRate", "2.5"},
    {"wundergroundRapdFire", "1"},
    {"wundergroundEnableHistoricalUploads", "1"},
    {"wundergroundEnableHistoricalLogging", "1"},
    {"wundergroundUploadIndoor", "NO"},
    {"com.ostrel.wunderground.log", "NO"},
    {"lastWundergroundUploadDate", "0"},
    {"wundergroundCameraKey", ""},
    {"wundergroundCameraEnabledCB", "0"},
    {"wundergroundCameraUpdateRate", "5"},
    {"wundergroundCameraUpdateStepper", "5"},
    {"wundergroundCameraID", ""},
    {"CWOPEnabled", "0"},
    {"CWOPStationID", ""},
    {"CWOPPassword", "-1"},
    {"CWOPURL1", kCwopHost1},
    {"CWOPURL2", kCwopHost2},
    {"CWOPURL3", kCwopHost3},
    {"CWOPURL4", kCwopHost4},
    {"CWOPURL5", kCwopHost5},
    {"CWOPURL1Factory", kCwopHost1},
    {"CWOPURL2Factory", kCwopHost2},
    {"CWOPURL3Factory", kCwopHost3},
    {"CWOPURL4Factory", kCwopHost4},
    {"CWOPURL5Factory", kCwopHost5},
    {"CWOPURL1Port", "14580"},
    {"CWOPURL2Port", "14580"},
    {"CWOPURL3Port", "14580"},
    {"CWOPURL4Port", "14580"},
    {"CWOPURL5Port", "14580"},
    {"CWOPURL1PortFactory", "14580"},
    {"CWOPURL2PortFactory", "14580"},
    {"CWOPURL3PortFactory", "14580"},
    {"CWOPURL4PortFactory", "14580"},
    {"CWOPURL5PortFactory", "14580"},
    {"CWOPUpdateTime", "10"},
    {"CWOPUpdateTimeFactory", "10"},
    {"CWOPLogCheckBox", "NO"},
    {"CWOPSaveWXNOW", "NO"},
    {"CWOPDontSendTemperature", "NO"},
    {"CWOPDontSendHumidity", "NO"},
    {"CWOPDontSendPressure", "NO"},
    {"CWOPDontSendWind", "NO"},
    {"CWOPDontSendRain", "NO"},
    {"CustomCGIEnabled", "NO"},
    {"CustomCGIURL", ""},
    {"CustomCGIUpdateRate", "5"},
    {"send_local_CB", "0"},
    {"SkyloomServer", "YES"},

    // Webcam and movies
    {"WebCamGlobalEnabled", "0"},
    {"webCamSource", "0"},
    {"webcamLocalFilePath", ""},
    {"webcamRemoteFileURL", ""},
    {"webCamSizeMenu", "0"},
    {"WebCamLog", "YES"},
    {"MissingWebCamStopsLaunch", "NO"},
    {"MissingWebCamCausesRelaunch", "NO"},
    {"webcamRebootCount", "0"},
    {"WebCamDisableAtNight", "0"},
    {"overlayHeaderText", "Please Set Header Text in Web Cam Preferences"},
    {"WebCamOverlayWeather", "1"},
    {"WebCamOverlayTime", "1"},
    {"SLoverlayDeltasCB", "0"},
    {"WebCamEnableCameraAdjustments", "0"},
    {"WebCamBrightness", "0.0"},
    {"WebCamContrast", "1.0"},
    {"WebCamSaturation", "1.0"},
    {"WebCamExposure", "0"},
    {"WebCamNoiseLevel", "0.02"},
    {"WebCamSharpness", "0.4"},
    {"WebCamNoiseReduction", "0"},
    {"WebCamPictureQualitySlider", "0.9"},
    {"previewImageScales", "1"},
    {"MovieCaptureRateInSeconds", "30"},
    {"EnableMovie", "1"},
    {"MovieSize", "320.0"},
    {"WebCamMovieSizeMenu", "0"},
    {"MovieOneHourSecs", "15"},
    {"MovieDissolvePart", "0"},
    {"ArchiveMovies", "1"},

    // Imagery
    {"imageryOn1", "0"},
    {"imageryOn2", "0"},
    {"imageryOn3", "0"},
    {"imageryURL1", kImageryEurope},
    {"imageryURL2", kImageryGoesWest},
    {"imageryURL3", kImageryGoesEast},
    {"imageryUpdateMenu1", "5"},
    {"imageryUpdateMenu2", "5"},
    {"imageryUpdateMenu3", "5"},
    {"imageryLocation", "0"},
    {"desktopImageMenu", "0"},
    {"imageFailEmail", "1"},
    {"showColourBars", "1"},
    {"animationlength", "0"},
    {"animationspeed", "2.0"},

    // Maintenance, export and backup
    {"MaintenanceStartDate", ""},
    {"MaintenancePeriod", "6"},
    {"exportShowLocationCheckBox", "YES"},
    {"exportShowHeaderCheckBox", "YES"},
    {"exportRawDataPeriod", "10"},
    {"exportDailyRDCB", "0"},
    {"exportDailyHDCB", "0"},
    {"exportUseTabs", "0"},
    {"backupTimeHour", "20"},
    {"backupTimeMinute", "0"},
    {"numberOfBackups", "7"},
    {"backupSendAdminEmail", "1"},
    {"MandatoryBackupUID", "1"},
    {"DataConverted200", "NO"},
    {"K2-1303I", "NO"},
};

// The program's folders, made in this order.
struct ProgramFolder
{
    const char* key;       // the setting that names it, or nullptr
    const char* failure;   // user-log text when it cannot be made
};

enum FolderIndex { CustomWeb, Media, MediaPictures, SimpleWeb, Reports, Exports, Backups, NOAAReports, Movies, FolderCount };

const ProgramFolder kFolders[FolderCount] = {
    {"CustomWebPageSavePath1", "***Error*** Couldn't make directory for temporary custom web files. Path was: %@"},
    {"MediaPath", "***Error*** Couldn't make directory for daily movie files. Path was: %@"},
    {nullptr, "***Error*** Couldn't make directory for webcam files. Path was: %@"},
    {nullptr, "***Error*** Couldn't make directory for temporary simple web files. Path was: %@"},
    {"SkyloomReportsPath", "***Error*** Couldn't make directory for reports. Path was: %@"},
    {"SkyloomExportsPath", "***Error*** Couldn't make directory for scheduled exports. Path was: %@"},
    {"backupPath", "***Error*** Couldn't make directory for backups. Path was: %@"},
    {"SkyloomNOAAReportsPath", "***Error*** Couldn't make directory for NOAA reports. Path was: %@"},
    {"SkyloomMoviesPath", "***Error*** Couldn't make directory for movie archiving. Path was: %@"},
};

QString folderPath(int index, const QString& mediaFolder)
{
    const QString appSupport = QStringLiteral("~/Library/Application Support");
    switch (index) {
    case CustomWeb: return Paths::expand(appSupport + QStringLiteral("/SkyloomCustomWeb/"));
    case Media: return Paths::expand(appSupport + QStringLiteral("/SkyloomMedia/"));
    case MediaPictures: return mediaFolder + QStringLiteral("/Pictures/");
    case SimpleWeb: return Paths::expand(appSupport + QStringLiteral("/SLWeb"));
    case Reports: return Paths::expand(QStringLiteral("~/Documents/SkyloomReports"));
    case Exports: return Paths::expand(QStringLiteral("~/Documents/SkyloomExports"));
    case Backups: return Paths::expand(QStringLiteral("~/Library") + QStringLiteral("/SkyloomBackups/"));
    case NOAAReports: return Paths::expand(QStringLiteral("~/Documents/SkyloomNOAAReports"));
    case Movies: return Paths::expand(QStringLiteral("~/Movies/SkyloomMovies"));
    default: return QString();
    }
}

// Makes one folder with its parents (Documents or Videos may not exist on a
// fresh account) when nothing exists at its path (a file of that name counts
// as existing). False only when it had to be made and could not be.
bool makeFolder(const QString& path)
{
    const QString probe = QDir::cleanPath(path);   // no trailing slash: a file in the way must be seen
    if (QFileInfo::exists(probe))
        return true;
    return QDir().mkpath(probe);
}

// Sets a user value only through the store, as a text.
void writeText(const char* key, const char* value)
{
    Defaults::sharedInstance().setObject(QString::fromLatin1(value), QString::fromLatin1(key));
}

} // namespace

QVariantMap SettingsRegistry::buildFactoryTable(const Logger& log)
{
    const Logger sink = log ? log : Logger([](const QString& text) { SL_DIAG(text); });

    QVariantMap table;
    for (const FactoryText& entry : kFactoryTexts)
        table.insert(QString::fromLatin1(entry.key), QString::fromUtf8(entry.value));
    table.insert(QStringLiteral("buildNumber"), qint64(0));

    // The folders stand for ~/Library and ~/Library/Application Support, which
    // always exist on a Mac; here the data home takes their place.
    Paths::ensureDataHome();

    QString mediaFolder;
    for (int i = 0; i < FolderCount; ++i) {
        const QString path = folderPath(i, mediaFolder);
        if (i == Media)
            mediaFolder = path;
        const bool ok = makeFolder(path);
        if (!ok)
            sink(QString::fromLatin1(kFolders[i].failure).replace(QStringLiteral("%@"), path));
        if (kFolders[i].key)
            table.insert(QString::fromLatin1(kFolders[i].key), (ok || i != Backups) ? path : QString());
    }
    return table;
}

QVariantMap SettingsRegistry::registerFactoryDefaults(const Logger& log)
{
    const QVariantMap table = buildFactoryTable(log);
    Defaults::sharedInstance().registerDefaults(table);
    return table;
}

void SettingsRegistry::writeFirstRunValues()
{
    Defaults& defaults = Defaults::sharedInstance();
    if (defaults.boolForKey(QStringLiteral("SkyloomImportComplete")))
        return;
    writeText("logWinOpen", "YES");
    writeText("SkyloomImportComplete", "YES");
    static const char* const kClosedWindows[] = {
        "TempGraphWinOpen", "DewGraphWinOpen", "PressureGraphWinOpen", "WindspeedGraphWinOpen",
        "WinddirectionGraphWinOpen", "PrecipitationGraphWinOpen", "PrecipitationCGraphWinOpen",
        "RHGraphWinOpen", "IntRHGraphWinOpen", "IntTempGraphWinOpen", "HeatindexGraphWinOpen",
        "CloudbaseGraphWinOpen", "SolarRadiationGraphWinOpen", "UVGraphWinOpen", "GaugesWinOpen",
        "StatsWinOpen", "JournalWinOpen",
    };
    for (const char* key : kClosedWindows)
        writeText(key, "NO");
}

void SettingsRegistry::recordBuildNumber()
{
    Defaults& defaults = Defaults::sharedInstance();
    if (defaults.integerForKey(QStringLiteral("buildNumber")) != kBuildNumber)
        defaults.setInteger(kBuildNumber, QStringLiteral("buildNumber"));
}
