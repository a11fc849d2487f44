/*
 * Lets the user tick graphs and reports and prints them on one chosen printer. An item's position
 * ties together its table row, its check box and the way doPrint() handles it. doPrint() asks for
 * the printer, sends each ticked graph through printGraph(), where the host prepares a fresh
 * graph, and then hands the two reports to the host. Without a host set through setMyController()
 * beforehand, graphs print unprepared and reports are skipped.
 */
#include "stats/PrintSelectionDialog.h"

#include "history/BasicGraph.h"
#include "platform/Clock.h"
#include "platform/Strings.h"
#include "stats/StatsPrinting.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// The order is a contract: the first kGraphCount rows are graphs, then come the daily and the
// monthly report, which doPrint() finds by position. A new graph goes before the reports and
// raises both counts in the header.
const PrintSelectionDialog::Item PrintSelectionDialog::kItems[kItemCount] = {
    {"printTemperatureGraph", "Temperature", 1},
    {"printDewpointGraph", "Dew Point", 2},
    {"printWindChillGraph", "Wind Chill", 3},
    {"printHeatIndexGraph", "Heat Index", 15},
    {"printPressureGraph", "Pressure", 4},
    {"printPrecipitationGraph", "Rain Rate", 7},
    {"printPrecipitationCumGraph", "Rain Total", 8},
    {"printWindspeedGraph", "Wind Speed", 5},
    {"printWinddirectionGraph", "Wind Direction", 6},
    {"printExtHumGraph", "Humidity", 9},
    {"printCloudbaseGraph", "Cloud Base", 16},
    {"printSolarGraph", "Solar Radiation", 17},
    {"printUVGraph", "UV Index", 18},
    {"printIntTemperatureGraph", "Inside Temperature", 11},
    {"printIntHumidityGraph", "Inside Humidity", 10},
    {"printDailyReport", "Daily Report", 0},
    {"printMonthlyReport", "Monthly Report", 0},
};

PrintSelectionDialog::PrintSelectionDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintSelectionDialog"));
    setWindowTitle(Strings::get(QStringLiteral("Print")));
    auto* graphs = new QGroupBox(Strings::get(QStringLiteral("Graphs")), this);
    auto* graphGrid = new QGridLayout(graphs);
    auto* reports = new QGroupBox(Strings::get(QStringLiteral("Reports")), this);
    auto* reportRow = new QVBoxLayout(reports);
    for (int i = 0; i < kItemCount; ++i) {
        auto* b = new QCheckBox(Strings::get(QString::fromLatin1(kItems[i].title)), this);
        b->setObjectName(QString::fromLatin1(kItems[i].name));
        m_boxes[i] = b;
        // Graphs fill columns of eight: item 7 lands in row 7 of column 0, item 8 in row 0 of
        // column 1.
        if (i < kGraphCount)
            graphGrid->addWidget(b, i % 8, i / 8);
        else
            reportRow->addWidget(b);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton(Strings::get(QStringLiteral("Print")), QDialogButtonBox::AcceptRole);
    QPushButton* cancelButton = buttons->addButton(Strings::get(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    print->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(graphs);
    layout->addWidget(reports);
    layout->addWidget(buttons);
    connect(print, &QPushButton::clicked, this, [this] { doPrint(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

// Hiding keeps the ticks for the next time the dialog is shown.
void PrintSelectionDialog::cancel() { hide(); }

void PrintSelectionDialog::doPrint()
{
    bool any = false;
    for (QCheckBox* b : m_boxes)
        any = any || b->isChecked();
    // With nothing ticked the printer question is skipped. If it answers false nothing prints, but
    // the dialog still closes.
    if (any && StatsPrinting::choosePrinter(this)) {
        QPrinter& printer = StatsPrinting::sharedPrinter();
        for (int i = 0; i < kGraphCount; ++i)
            if (m_boxes[i]->isChecked())
                printGraph(kItems[i].dataSelector, printer);
        if (m_boxes[kGraphCount]->isChecked() && m_host)
            m_host->printDailyReport(printer);
        if (m_boxes[kGraphCount + 1]->isChecked() && m_host)
            m_host->printMonthlyReport(printer);
    }
    hide();
}

void PrintSelectionDialog::printGraph(int dataSelector, QPrinter& printer)
{
    // A new graph for each job, so no settings carry over from the one before.
    BasicGraph graph;
    graph.setDataType(dataSelector);
    if (m_host)
        m_host->prepareGraph(graph, dataSelector);
    // The clock counts seconds with a fraction: 12.3456 becomes 12346 ms.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(Clock::current().now() * 1000.0)));
    StatsPrinting::printGraph(printer, graph, now.toLocalTime());
}
