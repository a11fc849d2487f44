#pragma once
// The archive-download progress window: a progress bar, a text line and a
// time-remaining line, shown while a driver downloads its station's archive.
#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

class HistoricalProgressWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HistoricalProgressWindow(QWidget* parent = nullptr);

    // Opens the window for n records. `turnEventLoop`: let pending events run
    // so that the window draws before the caller goes on.
    void showHistoricalProgress(double n, bool turnEventLoop);
    // Record i is done.
    void updateHistoricalProgress(double i, bool turnEventLoop);
    void closeHistoricalProgress();
    bool isHistoricalDLInProgress() const { return m_inProgress; }

    int barMaximum() const { return m_maximum; }
    QString text() const;
    QString timeText() const;

    // The bar's maximum for n records.
    static int maximumFor(double n);
    // The time line after x records of m, `elapsed` seconds after the start.
    static QString timeRemainingText(double x, double m, double elapsedSeconds);
    // The text line after x records of m.
    static QString progressText(double x, double m);

private:
    QProgressBar* m_bar;
    QLabel* m_text;
    QLabel* m_time;
    QElapsedTimer m_started;
    int m_maximum = 1;
    bool m_inProgress = false;
};
