/*
 * Turns a rich-text document or a history graph into one landscape print job on a given printer.
 * Both print functions set the orientation and announce the job through startJob before they open
 * the painter, because begin() starts the output and a name or file set later would miss it. The
 * chooser, the job observer and the shared printer are process-wide state held in function-local
 * statics. The StatsManager members at the end only supply a job name and a callback that fills
 * the document.
 */
#include "stats/StatsPrinting.h"

#include "history/BasicGraph.h"
#include "history/simpleKey.h"
#include "stats/StatsManager.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

// A local static instead of a global, so the slot exists whenever it is first asked for, even
// during static initialisation elsewhere. While it holds an empty function, choosePrinter shows
// its own dialog.
StatsPrinting::Chooser& chooserSlot()
{
    static StatsPrinting::Chooser chooser;
    return chooser;
}

StatsPrinting::JobObserver& observerSlot()
{
    static StatsPrinting::JobObserver observer;
    return observer;
}

void startJob(QPrinter& printer, const QString& name)
{
    printer.setDocName(name);
    if (observerSlot())
        observerSlot()(name, printer);
}

} // namespace

namespace StatsPrinting {

QPrinter& sharedPrinter()
{
    // Made on first use and deleted with the application object (a printer
    // must not outlive it).
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine([] {
            delete printer;
            printer = nullptr;
        });
        return p;
    }();
    return *printer;
}

void setChooser(Chooser chooser) { chooserSlot() = std::move(chooser); }

void setJobObserver(JobObserver observer) { observerSlot() = std::move(observer); }

bool choosePrinter(QWidget* parent)
{
    QPrinter& printer = sharedPrinter();
    if (chooserSlot())
        return chooserSlot()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool printReport(QPrinter& printer, const QString& jobName, const std::function<void(QTextDocument&)>& build)
{
    printer.setPageOrientation(QPageLayout::Landscape);
    startJob(printer, jobName);
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&printer);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    build(document);
    // With wrapping off, the ideal width is that of the widest line. The floor of 1 keeps the
    // scale below from dividing by zero.
    const double width = std::max(1.0, std::ceil(document.idealWidth()) + 2 * document.documentMargin());
    document.setTextWidth(width);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Fit the width to the page; never enlarge.
    const double scale = std::min(1.0, page.width() / width);
    // Page height in document units: at scale 0.5 a page 5000 pixels high takes 10000 units of the
    // document.
    const double pageHeight = page.height() / scale;
    const double height = document.size().height();
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // A height of 2500 with pages of 1000 gives tops 0, 1000 and 2000, so three pages. begin() has
    // already opened the first page, so newPage() runs only before the later ones.
    for (double top = 0; top < height; top += pageHeight) {
        if (top > 0)
            printer.newPage();
        // Saved and restored for each page so that scale and offset do not add up. The scale comes
        // first, which makes the offset count in document units.
        painter.save();
        painter.scale(scale, scale);
        painter.translate(0, -top);
        document.drawContents(&painter, QRectF(0, top, width, pageHeight));
        painter.restore();
    }
    painter.end();
    return true;
}

bool printGraph(QPrinter& printer, BasicGraph& graph, const QDateTime& printedAt)
{
    printer.setPageOrientation(QPageLayout::Landscape);
    startJob(printer, QStringLiteral("Graph %1").arg(graph.dataType()));
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    const double W = area.width();
    const double H = std::floor(area.height());
    // With H = 560 the graph is floor(504 - 50) = 454 points high, and its top edge lies at 560 -
    // 50 - 454 = 56.
    const double graphHeight = std::floor(0.9 * H - 50);
    const double graphWidth = std::floor(W);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Lay the page out in points.
    const double perPoint = printer.resolution() / 72.0;
    painter.scale(perPoint, perPoint);
    graph.setScrollIndex(0, false);
    graph.set_display_length();
    // The graph stands 50 points above the bottom of the page and the key
    // 10 points, under the graph.
    graph.drawRect(painter, QRectF(1, H - 50 - graphHeight, graphWidth, std::max(1.0, graphHeight)));
    simpleKey::drawKey(painter, QRectF(1, H - 40, graphWidth, 30), printedAt);
    painter.end();
    return true;
}

} // namespace StatsPrinting

// ------------------------------------------------------------------ the statistics manager's printouts

bool StatsManager::printDailyReport(QPrinter& printer)
{
    return StatsPrinting::printReport(printer, QStringLiteral("Skyloom Daily Report"),
                                      [this](QTextDocument& d) { dailyReportDocument(d, false); });
}

bool StatsManager::printMonthlyReport(QPrinter& printer, const QDateTime& date)
{
    return StatsPrinting::printReport(printer, QStringLiteral("Skyloom Monthly Report"),
                                      [this, date](QTextDocument& d) { monthlyReportDocument(d, date, false); });
}
