/*
 * Builds the frameless start window with a title, a line of text and a progress bar, and keeps it
 * painted while the caller is busy. The bar counts in whole steps, so progress values are scaled
 * on the way in and back out.
 */
#include "app/BootWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>

BootWindow::BootWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("BootWindow"));
    setWindowTitle(QStringLiteral("Skyloom"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    m_title = new QLabel(QStringLiteral("Skyloom"), this);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(titleFont.pointSize() * 2);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("bootText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumWidth(420);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_text);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("bootProgress"));
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    setProgressRange(0, 30);
    // The size is fixed while the text is still empty, so the minimum width of 420 is what leaves
    // room for it.
    setFixedSize(sizeHint());
}

void BootWindow::setProgressRange(double minimum, double maximum)
{
    m_progress->setRange(int(std::lround(minimum * kProgressScale)), int(std::lround(maximum * kProgressScale)));
    // A new range starts the bar again from its lower end.
    m_progress->setValue(m_progress->minimum());
}

double BootWindow::progress() const
{
    return double(m_progress->value()) / kProgressScale;
}

void BootWindow::fadeIn()
{
    setWindowOpacity(0.0);
    show();
    raise();
    // The steps run from 0.0 to 0.9 and the last one follows the loop. The sleeps alone hold up
    // the caller for 150 ms.
    for (int step = 0; step < 10; ++step) {
        setWindowOpacity(step / 10.0);
        QThread::msleep(15);
        drainRunLoop();
    }
    setWindowOpacity(1.0);
    drainRunLoop();
}

void BootWindow::drainRunLoop()
{
    // Handles waiting events for up to about 20 ms. Timers and input handlers can run inside this
    // call, so callers must allow for that.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
