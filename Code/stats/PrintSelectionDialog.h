#pragma once
// The print dialog: one box per printable item, the fifteen built-in history
// graphs and the daily and monthly reports. Print asks once where to print,
// then prints every ticked item as its own job in the order of the boxes.
#include <QDialog>

#include <functional>

class BasicGraph;
class QCheckBox;
class QPrinter;

// What the print dialog asks of the program. The defaults leave a graph
// without data and print no report.
class PrintSelectionHost
{
public:
    virtual ~PrintSelectionHost() = default;
    // Wires a print graph to the data of a DataSelector (window mode).
    virtual void prepareGraph(BasicGraph&, int) {}
    virtual void printDailyReport(QPrinter&) {}
    virtual void printMonthlyReport(QPrinter&) {}
};

class PrintSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    struct Item
    {
        const char* name;   // the box's object name
        const char* title;  // its text (a string-table key)
        int dataSelector;   // 0 for the reports
    };
    static constexpr int kGraphCount = 15;
    static constexpr int kItemCount = 17;
    static const Item kItems[kItemCount];

    explicit PrintSelectionDialog(QWidget* parent = nullptr);

    // `host` is not owned and outlives the dialog (none: the defaults).
    void setMyController(PrintSelectionHost* host) { m_host = host; }
    void cancel();
    // Prints what is ticked (after asking where), then closes.
    void doPrint();
    void printGraph(int dataSelector, QPrinter& printer);

    QCheckBox* box(int item) const { return m_boxes[item]; }

private:
    PrintSelectionHost* m_host = nullptr;
    QCheckBox* m_boxes[kItemCount] = {};
};
