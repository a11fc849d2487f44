#pragma once
// The statistics query sheet: the highest, lowest or average of a quantity,
// or the rain total, between two dates, answered in one sentence. It opens
// window-modal on the statistics window.
#include "store/StatsRecords.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTextEdit;

// What the query sheet asks of the program. The defaults answer as a program
// without a store or statistics: every index is now, every date index 0, no
// answer; diagnostics go to the diagnostics log.
class QueryDialogHost
{
public:
    virtual ~QueryDialogHost() = default;
    // The date of a sample index and the sample index of a date (the store).
    virtual QDateTime dateFromIndex(int64_t index) const;
    virtual int64_t indexFromDate(const QDateTime&) const { return 0; }
    // The answer sentence of a query (the statistics manager's query service
    // and its sentence).
    virtual QString answer(const StatsQuery&) const { return QString(); }
    virtual void diagnostics(const QString& text) const;
};

class QueryDialog : public QDialog
{
    Q_OBJECT
public:
    // The sample indexes of the fixed periods, menu items 0-3.
    static constexpr int64_t kPeriodStart[4] = {1440, 10080, 43200, 525600};
    // How a date is shown in the fields: 24-hour time, then the date.
    static QString dateText(const QDateTime& date);
    // Reads a date from text: the form the fields show, ISO dates and a few
    // written forms; invalid when it reads none.
    static QDateTime parseDate(const QString& text);
    // The DataSelector of quantity menu item `item`.
    static int64_t selectorOfItem(int item);

    // `host` is not owned and outlives the dialog.
    explicit QueryDialog(const QueryDialogHost& host, QWidget* parent = nullptr);

    // Shows the sheet window-modal on `window`.
    void doQuery(QWidget* window);
    void cancel();
    void dateMenuAction(int item);
    void qSetDateFromindex(int64_t index, bool fromDate);
    void qSetFromDate(const QString& text);
    void qSetToDate(const QString& text);
    StatsQuery convertDialogToQuery();
    void find();

    QTabWidget* tabs() const { return m_tabs; }
    QComboBox* maximumMenu() const { return m_maximumMenu; }
    QComboBox* minimumMenu() const { return m_minimumMenu; }
    QComboBox* averageMenu() const { return m_averageMenu; }
    QComboBox* dateMenu() const { return m_dateMenu; }
    QLineEdit* fromDate() const { return m_fromDate; }
    QLineEdit* toDate() const { return m_toDate; }
    QTextEdit* resultsTextField() const { return m_results; }
    int64_t fromIndex() const { return from_index; }
    int64_t toIndex() const { return to_index; }

private:
    void awakeFromNib();
    QDateTime readDate(const QString& text, QLineEdit* field, QString* shown, int64_t* index);

    const QueryDialogHost& m_host;
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_maximumMenu = nullptr;
    QComboBox* m_minimumMenu = nullptr;
    QComboBox* m_averageMenu = nullptr;
    QComboBox* m_dateMenu = nullptr;
    QLineEdit* m_fromDate = nullptr;
    QLineEdit* m_toDate = nullptr;
    QTextEdit* m_results = nullptr;
    QDateTime fromDateQ, toDateQ;
    QString fromDateStr, toDateStr;
    int64_t from_index = 0, to_index = 0;
};
