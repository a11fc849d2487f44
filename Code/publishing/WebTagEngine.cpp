#include "publishing/WebTagEngine.h"

#include "platform/NumberFormat.h"
#include "platform/Strings.h"
#include "publishing/WebTags.h"

#include <QLocale>

WebTagEngine::WebTagEngine(const WebPagesHost& host) : m_host(host) {}

void WebTagEngine::clearWebcamRequests()
{
    need_to_generate_webcam_pic = false;
    upload320 = upload640 = upload800 = upload1280 = false;
}

void WebTagEngine::movieReady(const QString& path)
{
    QMutexLocker lock(&m_moviesLock);
    myMoviePath = path;
}

void WebTagEngine::dailyMovieReady(const QString& path)
{
    QMutexLocker lock(&m_moviesLock);
    myDailyMoviePath = path;
}

QString WebTagEngine::moviePath() const
{
    QMutexLocker lock(&m_moviesLock);
    return myMoviePath;
}

QString WebTagEngine::dailyMoviePath() const
{
    QMutexLocker lock(&m_moviesLock);
    return myDailyMoviePath;
}

QString WebTagEngine::localNumber(double value, int decimals) const
{
    if (decimalSeparatorsFlag)
        return NumberFormat::formatFixed(value, decimals);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

QString WebTagEngine::coordinateText(double packed, bool latitude)
{
    const qint64 v = qint64(packed);  // truncated
    const qint64 a = v < 0 ? -v : v;
    const qint64 degrees = a / 6000;
    const qint64 minutes = (a % 6000) / 100;
    const qint64 seconds = qint64(double(a % 100) * 0.6);
    const QString dms = Strings::format(QStringLiteral("%i\u00b0 %i' %i\""), degrees, minutes, seconds);
    const char* letter = latitude ? (v > 0 ? "N" : "S") : (v > 0 ? "E" : "W");
    return dms + QLatin1String(letter);
}

QString WebTagEngine::picture(const QString& file, const QString& element) const
{
    return php ? file : element;
}

QString WebTagEngine::expand(const QString& source, bool isPhp, double now)
{
    php = isPhp;
    iso8601TimeFlag = false;
    decimalSeparatorsFlag = false;
    m_movieUsed = m_dailyMovieUsed = nullptr;
    WebPage page(source);
    m_host.generateWebKeyData();
    const WebTagContext context(m_host, *this, now);
    // The argumented families of one stage stand together in the list: the
    // stage runs once, at the first of them.
    std::optional<WebTagStage> previous;
    for (const WebTag& tag : WebTags::all()) {
        const QStringView name = tag.name();
        switch (tag.stage) {
        case WebTagStage::Value:
            page.replaceWith(name, [&] { return tag.format(context); });
            break;
        case WebTagStage::Notes:
            // The notes are the user's own template text: the later tags
            // written in them are expanded.
            if (page.contains(name))
                page.replace(name, tag.format(context).value_or(QString()), WebPage::Insert::Template);
            break;
        case WebTagStage::IsoDates:
            iso8601TimeFlag = page.replace(name, QString()) > 0;
            break;
        case WebTagStage::DotSeparators:
            decimalSeparatorsFlag = page.replace(name, QString()) > 0;
            break;
        case WebTagStage::Webcam:
            webcamTag(page, tag);
            break;
        case WebTagStage::Movie:
            movieTag(page, tag);
            break;
        case WebTagStage::Picture:
            pictureTag(page, tag);
            break;
        case WebTagStage::Journal:
        case WebTagStage::Periods:
        case WebTagStage::Queries:
        case WebTagStage::Graphs:
        case WebTagStage::Gauges:
            if (m_extensions && previous != tag.stage)
                extensionStage(page, tag.stage);
            break;
        }
        previous = tag.stage;
    }
    uploadMovies();
    lastPageCapped = page.capped();
    return page.text();
}

void WebTagEngine::extensionStage(WebPage& page, WebTagStage stage)
{
    switch (stage) {
    case WebTagStage::Journal: m_extensions->processJournalTags(page, 0); break;
    case WebTagStage::Periods: m_extensions->processMiscTags(page); break;
    case WebTagStage::Queries: m_extensions->processQueryTags(page); break;
    case WebTagStage::Graphs: m_extensions->processCustomGraphs(page); break;
    case WebTagStage::Gauges: m_extensions->processCustomGauges(page); break;
    default: break;
    }
}

QString WebTagEngine::imageElement(const WebTagPicture& p) const
{
    const QString file = QString::fromLatin1(p.file);
    // The elements of the two "all dials" pictures have a blank before "/>".
    const bool spaced = file.startsWith(QLatin1String("all_dials"));
    return picture(file, QStringLiteral("<img src=\"%1\" alt=\"%2\"%3/>")
                             .arg(file, Strings::get(QString::fromLatin1(p.alt)), spaced ? QStringLiteral(" ") : QString()));
}

QString WebTagEngine::offlineText()
{
    return Strings::get(QStringLiteral("Webcam is off-line for the night."));
}

void WebTagEngine::webcamTag(WebPage& page, const WebTag& tag)
{
    const QStringView name = tag.name();
    if (!page.contains(name))
        return;
    const bool night = m_host.nightTimeForVideo();
    const int status = m_host.webCamStatus();
    const bool sized = tag.picture.width != 0;
    QString value;
    if (night) {
        value = offlineText();
    } else if (status == 2) {
        value = imageElement(tag.picture);
    } else if (!sized) {
        value = Strings::get(QLatin1String(status == 0   ? "Skyloom was not able to find a web cam. No picture available."
                                           : status == 1 ? "Webcam is disabled in Skyloom's preferences. No picture available."
                                                         : "Webcam - unknown error. No picture available."));
    } else {
        return;  // a sized picture without a running webcam stays as written
    }
    if (page.replace(name, value) > 0 && !night && status == 2) {
        need_to_generate_webcam_pic = true;
        switch (tag.picture.width) {
        case 320: upload320 = true; break;
        case 640: upload640 = true; break;
        case 800: upload800 = true; break;
        case 1280: upload1280 = true; break;
        default: break;
        }
    }
}

void WebTagEngine::movieTag(WebPage& page, const WebTag& tag)
{
    const QStringView name = tag.name();
    if (!page.contains(name))
        return;
    const int status = m_host.webCamStatus();
    const QString file = QString::fromLatin1(tag.picture.file);
    QString value;
    if (m_host.nightTimeForVideo())
        value = offlineText();
    else if (status == 2)
        value = picture(file, QStringLiteral("<A HREF=\"%1\" TARGET=\"_blank\">%2</A>")
                                  .arg(file, Strings::get(QString::fromLatin1(tag.picture.alt))));
    else
        value = Strings::get(QLatin1String(status == 0   ? "Skyloom was not able to find a web cam. No movie available."
                                           : status == 1 ? "Webcam is disabled in Skyloom's preferences. No movie available."
                                                         : "Webcam - unknown error. No movie available."));
    if (page.replace(name, value) > 0)
        (tag.picture.daily ? m_dailyMovieUsed : m_movieUsed) = &tag;
}

void WebTagEngine::pictureTag(WebPage& page, const WebTag& tag)
{
    const QStringView name = tag.name();
    if (!page.contains(name))
        return;
    if (tag.picture.solar && !m_host.showSolarGauge()) {
        page.replace(name, Strings::get(QStringLiteral("Solar and U.V. gauges are disabled in Skyloom's preferences.")));
        return;
    }
    if (page.replace(name, imageElement(tag.picture)) > 0 && addToUploadList)
        addToUploadList(QString::fromLatin1(tag.picture.file));
}

void WebTagEngine::uploadMovies()
{
    if (m_host.nightTimeForVideo())
        return;
    auto one = [&](const WebTag* used, QString& path) {
        if (!used)
            return;
        {
            QMutexLocker lock(&m_moviesLock);
            if (path.isEmpty())
                return;
            path.clear();
        }
        if (addToUploadList)
            addToUploadList(QString::fromLatin1(used->picture.file));
    };
    one(m_movieUsed, myMoviePath);
    one(m_dailyMovieUsed, myDailyMoviePath);
}
