#pragma once
// Printing of the statistics reports and of the history graphs, on the
// application's shared print settings (one QPrinter for the life of the
// program). Each report or graph is one print job.
#include <QDateTime>
#include <QString>

#include <functional>

class BasicGraph;
class QPrinter;
class QTextDocument;
class QWidget;

namespace StatsPrinting {

// The application's shared print settings.
QPrinter& sharedPrinter();

// Asks the user where and how to print (a print dialog on `parent`); false
// when the user cancels. Replaceable for tests and headless runs.
using Chooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
void setChooser(Chooser chooser);
bool choosePrinter(QWidget* parent);

// Called before each job starts, with the job's name (tests record the jobs
// and give each its own output file).
using JobObserver = std::function<void(const QString& jobName, QPrinter& printer)>;
void setJobObserver(JobObserver observer);

// Prints a report: landscape, scaled down to fit the page width when wider,
// not centred, as many pages as its height needs. `build` fills the
// document, whose layout is already on the printer (fonts and tab stops in
// the printer's units). False when the printer cannot be started.
bool printReport(QPrinter& printer, const QString& jobName, const std::function<void(QTextDocument&)>& build);

// Prints one history graph on a landscape page: the graph over the printable
// width and nine tenths of the height less 50 points, the key of the
// printout 10 points above the bottom. The shared print settings stay
// landscape afterwards.
bool printGraph(QPrinter& printer, BasicGraph& graph, const QDateTime& printedAt);

} // namespace StatsPrinting
