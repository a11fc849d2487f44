#pragma once
// The web tag engine: one template's text in, the page out. The tags are
// replaced in the order of their list (WebTags.h), each over the template
// text left by the earlier ones (see WebPage: inserted values are never
// searched again), so a longer tag is always replaced before a shorter tag
// that its text contains.
#include <QMutex>
#include <QString>

#include <functional>

#include "platform/DateFormat.h"
#include "publishing/WebPage.h"
#include "publishing/WebPagesHost.h"
#include "publishing/WebTags.h"

// The stages with arguments (statistics queries, period tags, custom
// pictures, counted journal entries). The engine calls them at their places
// in the order; the default does nothing, leaving their tags as written.
class WebTagExtensions
{
public:
    virtual ~WebTagExtensions() = default;
    // A run of pages begins (pictures are rendered once per run).
    virtual void beginRun() {}
    virtual void processJournalTags(WebPage& page, int location) { Q_UNUSED(page); Q_UNUSED(location); }
    virtual void processMiscTags(WebPage& page) { Q_UNUSED(page); }
    virtual void processQueryTags(WebPage& page) { Q_UNUSED(page); }
    virtual void processCustomGraphs(WebPage& page) { Q_UNUSED(page); }
    virtual void processCustomGauges(WebPage& page) { Q_UNUSED(page); }
};

class WebTagEngine
{
public:
    explicit WebTagEngine(const WebPagesHost& host);

    // Stages that argumented tags use; null: none.
    void setExtensions(WebTagExtensions* extensions) { m_extensions = extensions; }
    // Queues a file of the output folder for upload (pictures and movies the
    // page shows).
    std::function<void(const QString& name)> addToUploadList;

    // Expands one page. `php`: picture tags give bare file names.
    // `now`: the time base's time for the page (seconds since 1970).
    QString expand(const QString& text, bool php, double now);

    // Per page: the page asked for ISO 8601 dates / "." decimal separators.
    bool iso8601TimeFlag = false;
    bool decimalSeparatorsFlag = false;
    bool php = false;
    // The last page reached the limits of WebPage; its remaining tags stay.
    bool lastPageCapped = false;

    // Per run (cleared by the run): the pages showed a webcam picture, and
    // which sizes.
    bool need_to_generate_webcam_pic = false;
    bool upload320 = false, upload640 = false, upload800 = false, upload1280 = false;
    void clearWebcamRequests();

    // The newest hourly and daily movie announced and not yet uploaded (any
    // thread).
    void movieReady(const QString& path);
    void dailyMovieReady(const QString& path);
    QString moviePath() const;
    QString dailyMoviePath() const;

    // The clock formats of the page thread.
    const DateFormat twelve_hour_formatter{QStringLiteral("h:mm a")};
    const DateFormat date_time_12_formatter{QStringLiteral("d MMM yyyy h:mm a")};
    const DateFormat date_time_24_formatter{QStringLiteral("d MMM yyyy HH:mm")};
    const DateFormat date_formatter{QStringLiteral("d MMM yyyy")};

    // A number with `decimals` places: the user's locale, or "." on a page
    // holding "DOTSEPARATORS$".
    QString localNumber(double value, int decimals) const;
    // A packed coordinate setting (degrees x 6000 + minutes x 100 + hundredths)
    // as degrees, minutes and seconds with its hemisphere letter.
    static QString coordinateText(double packed, bool latitude);

private:
    void extensionStage(WebPage& page, WebTagStage stage);
    void webcamTag(WebPage& page, const WebTag& tag);
    void movieTag(WebPage& page, const WebTag& tag);
    void pictureTag(WebPage& page, const WebTag& tag);
    void uploadMovies();
    QString picture(const QString& file, const QString& element) const;
    QString imageElement(const WebTagPicture& picture) const;
    static QString offlineText();

    const WebPagesHost& m_host;
    WebTagExtensions* m_extensions = nullptr;
    // The movie tags this page replaced.
    const WebTag* m_movieUsed = nullptr;
    const WebTag* m_dailyMovieUsed = nullptr;
    mutable QMutex m_moviesLock;
    QString myMoviePath, myDailyMoviePath;
};
