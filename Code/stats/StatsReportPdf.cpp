// The nightly daily and monthly report PDFs.
#include "stats/StatsManager.h"

#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>

namespace {

QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

// The page of each PDF: the smallest size (points) and the margin around the text.
struct PdfPage
{
    double width, height;
};
constexpr PdfPage kDailyPage{1600, 400};
constexpr PdfPage kMonthlyPage{1100, 1000};
// In points. The document supplies this margin itself, and the width calculation adds it for both
// sides.
constexpr double kPdfMargin = 18;

// A folder name from a date text: nothing that changes the path survives.
QString safeFolderName(QString name, const QString& fallback)
{
    // Separators would split the name into several folders, so "a/b" becomes "a-b".
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
            c == QChar(0))
            c = QLatin1Char('-');
    // Trimming comes first so that " .. " is caught as well. As path parts, "." and ".." would
    // mean the current and the parent folder, and an empty name would drop the month level.
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return fallback;
    return name;
}

// Lays `document` out on `writer`'s page, as wide as `page` (wider when the
// text needs it) and as tall as the text, and renders it as one PDF page.
// The document keeps that layout while the writer lives.
bool renderPdf(QPdfWriter& writer, QTextDocument& document, const PdfPage& page, const QString& title,
               const std::function<void(QTextDocument&)>& build)
{
    // One device unit per point: fonts and tab stops are laid out in points.
    writer.setResolution(72);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Skyloom"));
    // The writer adds no margin, since the document margin already surrounds the text.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // A provisional size for the layout; the final one is set once the text has been measured.
    // ExactMatch keeps the given size instead of snapping to a nearby standard one.
    writer.setPageSize(QPageSize(QSizeF(page.width, page.height), QPageSize::Point, QString(), QPageSize::ExactMatch));
    // Set before build() so that text is measured with the writer's font metrics.
    // monthlyReportDocument() also reads this device back for its second document.
    document.documentLayout()->setPaintDevice(&writer);
    // Without wrapping, each table row stays on one line, and the page grows to fit the longest.
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setDocumentMargin(kPdfMargin);
    build(document);
    // For the daily page, an ideal width of 1700.4 gives 1701 + 36 = 1737 points; one of 1200
    // gives 1236, so the minimum of 1600 applies.
    const double width = std::max(page.width, std::ceil(document.idealWidth()) + 2 * kPdfMargin);
    document.setTextWidth(width);
    // Read after setTextWidth(), because the height belongs to the layout at that width.
    const double height = std::max(page.height, std::ceil(document.size().height()));
    // Must come before the painter begins, since the first page takes the size in force at that
    // moment.
    writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter;
    // A failure here reaches savePdf() as false, which then discards the data.
    if (!painter.begin(&writer))
        return false;
    document.drawContents(&painter);
    painter.end();
    return true;
}

} // namespace

// Gives root/year/month, for example .../2024/Mar where the short month name is "Mar". A blank
// setting selects the default root, and a month name unusable as a folder is replaced by its
// number, such as "03".
QString StatsManager::reportFolderFor(const QDateTime& when) const
{
    QString root = Settings::SkyloomReportsPath.get();
    if (root.trimmed().isEmpty())
        root = QStringLiteral("~/Documents/SkyloomReports");
    root = Paths::expand(root);
    const QDateTime local = when.toLocalTime();
    const QString year = QString::number(local.date().year());
    const QString month = safeFolderName(DateFormat::format(local, QStringLiteral("MMM")),
                                         local.toString(QStringLiteral("MM")));
    return root + QLatin1Char('/') + year + QLatin1Char('/') + month;
}

// One name per local day, such as SkyloomDailyReport-2024-03-09.pdf, so a second run on that day
// replaces the first file.
QString StatsManager::dailyReportFileName(const QDateTime& when)
{
    return QStringLiteral("SkyloomDailyReport-") + when.toLocalTime().date().toString(Qt::ISODate) +
           QStringLiteral(".pdf");
}

// One name per month, such as SkyloomMonthlyReport-2024-03.pdf; each run within the month replaces
// the one before.
QString StatsManager::monthlyReportFileName(const QDateTime& when)
{
    return QStringLiteral("SkyloomMonthlyReport-") + when.toLocalTime().toString(QStringLiteral("yyyy-MM")) +
           QStringLiteral(".pdf");
}

// doing_pdf is shared state of the manager: it is set only while the report is built and cleared
// before m_lock is released, so other holders of the lock don't see it.
void StatsManager::dailyReportDocument(QTextDocument& document, bool pdf)
{
    QMutexLocker locker(&m_lock);
    StatsReportText text(&document, StatsReportText::Numbers::Local);
    text.appendHeading(Strings::get(QStringLiteral("Skyloom Daily Report For ")) +
                       date_formatter.format(Clock::current().now()));
    doing_pdf = pdf;
    doDayString3(text);
    text.flush();
    doing_pdf = false;
}

// Builds two reports and joins them as one document. doing_pdf stays set across both, so they are
// formatted under the same setting.
void StatsManager::monthlyReportDocument(QTextDocument& document, const QDateTime& when, bool pdf)
{
    QMutexLocker locker(&m_lock);
    doing_pdf = pdf;
    {
        StatsReportText text(&document, StatsReportText::Numbers::Local);
        text.appendHeading(Strings::get(QStringLiteral("Skyloom Monthly Report For ")) +
                           DateFormat::format(when, QStringLiteral("MMM yyyy")));
        doMonthString1(text, when);
    }
    // The rain and wind table sets its own tab stops over its own text, so it
    // is built apart and then appended.
    QTextDocument second;
    // The same paint device gives both parts the same font metrics, so tab positions still fit
    // after the merge.
    second.documentLayout()->setPaintDevice(document.documentLayout()->paintDevice());
    {
        StatsReportText text(&second, StatsReportText::Numbers::Local);
        doMonthString2(text, when);
    }
    doing_pdf = false;
    // The new block keeps the table's first line from running on from the last line of the first
    // report.
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertFragment(QTextDocumentFragment(&second));
}

namespace {

// Writes a PDF atomically; false with the reason when it cannot.
bool writeFile(const QString& path, const QByteArray& data, QString* reason)
{
    // savePdf() empties the data when rendering fails, so empty data is reported as that failure
    // and no file is touched.
    if (data.isEmpty()) {
        *reason = QStringLiteral("the PDF could not be rendered");
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves an earlier report intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    // The replacement itself can still fail, so success is known only after this call.
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace

namespace {

// What differs between the daily and the monthly report; savePdf() does the rest. `render` returns
// false when no PDF could be painted.
struct PdfJob
{
    QString fileName;
    std::function<bool(QPdfWriter&, QTextDocument&)> render;
};

} // namespace

// Returns the path and keeps it in `stored`, or returns an empty string and clears `stored`. That
// pointer leads to a member of the manager, so callers hold m_lock throughout.
static QString savePdf(StatsManager& manager, const PdfJob& job, const QDateTime& now, QString* stored)
{
    // Without a host there is no user log, so the message goes to the diagnostics.
    auto log = [&manager](const QString& text) {
        if (manager.context().host)
            manager.host().userLog(text);
        else
            SL_DIAG(text);
    };
    const QString folder = manager.reportFolderFor(now);
    // mkpath() creates missing parent folders too and also succeeds when the folder already
    // exists.
    if (!QDir().mkpath(folder)) {
        log(Strings::format(QStringLiteral("***Error*** Couldn't make directory for reports. Disk full or write "
                                           "protected? Path was: %@"),
                            folder));
        // The mail must not send an older report as this one.
        stored->clear();
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + job.fileName;
    // The inner block destroys document, writer and buffer before the bytes are used. The order of
    // declaration matters: the document goes first, as its layout refers to the writer, and the
    // writer goes before its buffer.
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QTextDocument document;
        if (!job.render(writer, document))
            data.clear();
    }
    QString reason;
    if (!writeFile(path, data, &reason)) {
        log(Strings::format(QStringLiteral("***Error*** Couldn't write the report %@: %@"), path, reason));
        stored->clear();
        return QString();
    }
    *stored = path;
    return path;
}

bool StatsManager::dailyReportPdf(QPdfWriter& writer, QTextDocument& document, const QDateTime& now)
{
    return renderPdf(writer, document, kDailyPage,
                     Strings::get(QStringLiteral("Skyloom Daily Report For ")) + date_formatter.format(now),
                     [this](QTextDocument& d) { dailyReportDocument(d, true); });
}

bool StatsManager::monthlyReportPdf(QPdfWriter& writer, QTextDocument& document, const QDateTime& now)
{
    return renderPdf(writer, document, kMonthlyPage,
                     Strings::get(QStringLiteral("Skyloom Monthly Report For ")) +
                         DateFormat::format(now, QStringLiteral("MMM yyyy")),
                     [this, now](QTextDocument& d) { monthlyReportDocument(d, now, true); });
}

// The clock is read once here, so folder, file name and PDF title agree even when the run crosses
// midnight.
QString StatsManager::saveDailyRecordAsPDF()
{
    QMutexLocker locker(&m_lock);
    const QDateTime now = fromSeconds(Clock::current().now());
    PdfJob job{dailyReportFileName(now),
               [this, now](QPdfWriter& w, QTextDocument& d) { return dailyReportPdf(w, d, now); }};
    return savePdf(*this, job, now, &dailyRecordsAttachmentPath);
}

// Reports the month that contains the present moment, up to now, and not the month before.
QString StatsManager::saveMonthlyRecordAsPDF()
{
    QMutexLocker locker(&m_lock);
    const QDateTime now = fromSeconds(Clock::current().now());
    PdfJob job{monthlyReportFileName(now),
               [this, now](QPdfWriter& w, QTextDocument& d) { return monthlyReportPdf(w, d, now); }};
    return savePdf(*this, job, now, &monthlyRecordsAttachmentPath);
}

// Copies the path under the lock, since a save may be changing it on another thread. It is empty
// after a failed save.
QString StatsManager::getDailyRecordsAttachmentPath()
{
    QMutexLocker locker(&m_lock);
    return dailyRecordsAttachmentPath;
}

QString StatsManager::getMonthlyRecordsAttachmentPath()
{
    QMutexLocker locker(&m_lock);
    return monthlyRecordsAttachmentPath;
}
