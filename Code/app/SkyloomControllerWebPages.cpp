// The controller's custom web pages: the page thread's worker, what the pages
// ask of the controller, the store and the station, the current-conditions
// pictures for the output folder, and the status the windows poll.
#include "app/SkyloomController.h"

#include "app/SkyloomControllerPrivate.h"
#include "app/MinuteWorkAdapter.h"
#include "app/WebPagesHostAdapter.h"
#include "app/CurrentConditionsHost.h"
#include "gauges/currentConditionsView.h"
#include "platform/WorkerThread.h"
#include "publishing/CustomWebPagesThread.h"
#include "publishing/OutputFolder.h"

#include <QThread>

using ControllerText::keyText;

// Connects the custom web page worker to the controller and produces the gauge pictures for the
// output folder. The registered factory gives a new worker its own host and sets it up before
// handing it over. Requests and status questions then find the worker through
// getCustomWebPagesThread, which gives null while the slot holds none; requests are dropped in
// that case and questions get a default answer. Pictures take a separate path, from the
// current-conditions view as JPEG data to the caller or to files.
void SkyloomController::installWebPages()
{
    registerWorker(WorkerRole::CustomWebPages, [](SkyloomController& c) -> std::unique_ptr<Worker> {
        auto thread = std::make_unique<CustomWebPagesThread>(c.makeWebPagesHost());
        thread->setup();
        return thread;
    });
}

void MinuteWorkAdapter::weatherSync()
{
    if (CustomWebPagesThread* pages = m_c.getCustomWebPagesThread())
        pages->weatherSync();
}

// The pointer does not own the worker, and the slot can later hold another one, so it is fetched
// anew for each use instead of being kept. An empty slot gives null, which callers have to test.
CustomWebPagesThread* SkyloomController::getCustomWebPagesThread() const
{
    return qobject_cast<CustomWebPagesThread*>(worker(WorkerRole::CustomWebPages));
}

void SkyloomController::processCustomWebPagesNow()
{
    if (CustomWebPagesThread* pages = getCustomWebPagesThread())
        pages->processCustomWebPagesForPrefs();
}

int SkyloomController::customWebState() const
{
    const CustomWebPagesThread* pages = getCustomWebPagesThread();
    // Without a worker the windows that poll this see the same state as for a worker still waiting
    // to start.
    return pages ? pages->currentState() : kCustomWebWaitingToStart;
}

QDateTime SkyloomController::customWebLastRunDate() const
{
    const CustomWebPagesThread* pages = getCustomWebPagesThread();
    // An invalid QDateTime stands for no known run.
    return pages ? pages->lastRunDate() : QDateTime();
}

void SkyloomController::movieReady(const QString& path)
{
    // Without a worker the path is dropped here and not saved for one that starts later.
    if (CustomWebPagesThread* pages = getCustomWebPagesThread())
        pages->movieReady(path);
}

void SkyloomController::dailyMovieReady(const QString& path)
{
    if (CustomWebPagesThread* pages = getCustomWebPagesThread())
        pages->dailyMovieReady(path);
}

QByteArray SkyloomController::getDALL()
{
    currentConditionsView* web = m_currentConditions ? m_currentConditions->CCWebview() : nullptr;
    // An empty array covers a missing conditions window, a missing view and a picture that came
    // out empty.
    return web ? web->getAllAsJPEG() : QByteArray();
}

void SkyloomController::dumpGauges(const QString& folder)
{
    // Without the window or its view the method ends with no file written and no log entry.
    currentConditionsView* web = m_currentConditions ? m_currentConditions->CCWebview() : nullptr;
    if (!web)
        return;
    using Picture = QByteArray (currentConditionsView::*)();
    // Each row pairs a file name with the view's method that draws the picture, and the loop below
    // handles all rows alike. A further picture needs just a further row.
    const struct
    {
        const char* file;
        Picture picture;
    } pictures[] = {
        {"windspeed.jpg", &currentConditionsView::getWindspeedAsJPEG},
        {"windrun.jpg", &currentConditionsView::getWindrunAsJPEG},
        {"winddirection.jpg", &currentConditionsView::getWinddirectionAsJPEG},
        {"barometer.jpg", &currentConditionsView::getBarometerAsJPEG},
        {"cloudbase.jpg", &currentConditionsView::getCloudbaseAsJPEG},
        {"tempout.jpg", &currentConditionsView::getOutsideTempAsJPEG},
        {"dewpoint.jpg", &currentConditionsView::getDewpointAsJPEG},
        {"windchill.jpg", &currentConditionsView::getWindchillAsJPEG},
        {"heatindex.jpg", &currentConditionsView::getHeatIndexAsJPEG},
        {"humout.jpg", &currentConditionsView::getOutsideHumidityAsJPEG},
        {"tempin.jpg", &currentConditionsView::getInsideTempAsJPEG},
        {"humin.jpg", &currentConditionsView::getInsideHumidityAsJPEG},
        {"rain1h.jpg", &currentConditionsView::getRain1HAsJPEG},
        {"rain24h.jpg", &currentConditionsView::getRain24HAsJPEG},
        {"solar.jpg", &currentConditionsView::getSolarAsJPEG},
        {"uv.jpg", &currentConditionsView::getUVAsJPEG},
        {"all_dials.jpg", &currentConditionsView::getAllAsJPEG},
        {"all_dialsc.jpg", &currentConditionsView::getAllAsJPEGWithCommsCounts},
    };
    bool first = true;
    for (const auto& p : pictures) {
        // The thread sleeps one millisecond between two pictures but not before the first, so the
        // 18 rows make 17 pauses.
        if (!first)
            QThread::msleep(1);
        first = false;
        const QByteArray data = (web->*p.picture)();
        const QString name = QString::fromLatin1(p.file);
        // An empty picture counts as a failed write and never reaches the folder, so no empty file
        // is saved for it. A failed write is logged and the loop goes on with the next picture.
        switch (data.isEmpty() ? OutputFolder::SaveResult::WriteFailed : OutputFolder::save(folder, name, data)) {
        case OutputFolder::SaveResult::Saved:
            break;
        case OutputFolder::SaveResult::FolderFailed:
            do_log_entry(Strings::format(QStringLiteral("***Error*** Couldn't make directory for temporary custom web "
                                                        "files. Path was: %@"), folder));
            // The remaining pictures would go to the same folder, so one folder failure ends the
            // whole run with a single log entry.
            return;
        default:
            do_log_entry(Strings::format(QStringLiteral("***Error*** Couldn't write temporary custom web file. File "
                                                        "was: %@."), folder + name));
        }
    }
}

std::unique_ptr<SimpleWebHost> SkyloomController::makeWebPagesHost()
{
    return std::make_unique<WebPagesHostAdapter>(*this);
}
