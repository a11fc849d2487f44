#pragma once
// The print dialog: one box per printable item, the fifteen built-in history
// graphs and the daily and monthly reports. Print asks once where to print,
// then prints every ticked item as its own job in the order of the boxes.
#include <QDialog>

#include <functional>

class BasicGraph;
class QCheckBox;
class QPrinter;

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

    struct Context
    {
        // Wires a print graph to the data of a DataSelector (window mode).
        std::function<void(BasicGraph& graph, int dataSelector)> prepareGraph;
        std::function<void(QPrinter& printer)> printDailyReport;
        std::function<void(QPrinter& printer)> printMonthlyReport;
    };

    explicit PrintSelectionDialog(QWidget* parent = nullptr);

    void setMyController(Context context) { m_context = std::move(context); }
    void cancel();
    // Prints what is ticked (after asking where), then closes.
    void doPrint();
    void printGraph(int dataSelector, QPrinter& printer);

    QCheckBox* box(int item) const { return m_boxes[item]; }

private:
    Context m_context;
    QCheckBox* m_boxes[kItemCount] = {};
};
