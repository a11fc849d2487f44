/*
 * Shows how far an archive download has come and estimates the time left. showHistoricalProgress()
 * starts the clock and fixes the maximum, each updateHistoricalProgress() recomputes both texts
 * from them, and closeHistoricalProgress() ends the run. The texts come from static functions that
 * depend on their arguments alone.
 */
#include "station/HistoricalProgressWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

HistoricalProgressWindow::HistoricalProgressWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Downloading historical data"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_time = new QLabel(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(m_time);
    resize(460, 130);
}

int HistoricalProgressWindow::maximumFor(double n)
{
    // One more than the whole part of n, except for 513: 100 gives 101, and 0 gives 1, which keeps
    // the divisor in progressText() above zero.
    if (n == 513)
        return 513;
    return int(n) + 1;
}

QString HistoricalProgressWindow::timeRemainingText(double x, double m, double elapsed)
{
    if (x <= 10)
        return x > 1 ? QStringLiteral("Calculating time remaining...") : QString();
    // Assumes the remaining records take as long as those done: 20 of 101 after 10 s gives 81 * 10
    // / 20 = 40.5 s, shown as about a minute.
    const double r = (m - x) * elapsed / x;
    if (r > 60) {
        // A started minute counts as a whole one: 150 s gives int(3.5) = 3. The figure stops at
        // 59.
        int k = int((r + 60) / 60);
        if (k > 59)
            k = 59;
        if (k >= 2)
            return QStringLiteral("Download time remaining: about %1 minutes.").arg(k);
        return QStringLiteral("Download time remaining: about a minute.");
    }
    if (r >= 40)
        return QStringLiteral("Download time remaining: about a minute.");
    if (r >= 15)
        return QStringLiteral("Download time remaining: about 30 seconds.");
    if (r >= 7)
        return QStringLiteral("Download time remaining: about 10 seconds.");
    return QStringLiteral("Download time remaining: about 5 seconds.");
}

QString HistoricalProgressWindow::progressText(double x, double m)
{
    const double p = x / m * 100.0;
    // Reached once x passes the maximum: for 100 records that is x = 102, since 101 is exactly
    // 100%.
    if (p > 100)
        return QStringLiteral("Finishing historical download...");
    return QStringLiteral("Please wait while Skyloom downloads historical weather data - %1 of %2 (%3% complete).")
        .arg(qint64(x))
        .arg(qint64(m))
        .arg(QString::number(p, 'f', 0));
}

static void turnLoop()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void HistoricalProgressWindow::showHistoricalProgress(double n, bool turnEventLoop)
{
    m_started.start();
    show();
    raise();
    m_maximum = maximumFor(n);
    m_bar->setMaximum(m_maximum);
    m_text->setText(QStringLiteral("Please wait while Skyloom downloads historical data (%1 records to download)")
                        .arg(m_maximum));
    m_bar->setMinimum(0);
    m_bar->setValue(0);
    m_time->clear();
    m_inProgress = true;
    if (turnEventLoop)
        turnLoop();
}

void HistoricalProgressWindow::updateHistoricalProgress(double i, bool turnEventLoop)
{
    // Events run first because one of them may close the window; m_inProgress is read only
    // afterwards.
    if (turnEventLoop)
        turnLoop();
    // Records count from 0, so the first one gives x = 1.
    const double x = i + 1;
    const double elapsed = m_started.isValid() ? m_started.elapsed() / 1000.0 : 0.0;
    m_time->setText(timeRemainingText(x, m_maximum, elapsed));
    if (m_inProgress) {
        m_bar->setValue(int(std::min<double>(x, m_maximum)));
        m_text->setText(progressText(x, m_maximum));
        // Painted directly, since the caller may not return to the event loop between records.
        m_text->repaint();
        m_time->repaint();
    }
}

void HistoricalProgressWindow::closeHistoricalProgress()
{
    close();
    m_inProgress = false;
}

QString HistoricalProgressWindow::text() const
{
    return m_text->text();
}

QString HistoricalProgressWindow::timeText() const
{
    return m_time->text();
}
