/*
 * Shows a small window with a message and a busy bar during the quit. The bar's range doubles as
 * the state: 0 to 0 while presented, 0 to 1 when idle.
 */
#include "app/QuitWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

// Asking for the title hint alone leaves the title bar without a close button.
QuitWindow::QuitWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_text(new QLabel(this)),
      m_progress(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Skyloom"));
    auto* layout = new QVBoxLayout(this);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(360);
    layout->addWidget(m_progress);
    layout->addWidget(m_text);
}

void QuitWindow::setText(const QString& text)
{
    m_text->setText(text);
    // A longer text while shown: the window grows to hold it, staying centred.
    if (isVisible()) {
        // Taken before the resize, which would shift it.
        const QPoint centre = geometry().center();
        adjustSize();
        move(centre - rect().center());
    }
}

QString QuitWindow::text() const
{
    return m_text->text();
}

void QuitWindow::present()
{
    m_progress->setRange(0, 0);  // busy: animates on its own
    adjustSize();
    // On a 1920 by 1080 area at the origin, a 400 by 100 window moves to 959 - 199 = 760 and 539 -
    // 49 = 490.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void QuitWindow::dismiss()
{
    m_progress->setRange(0, 1);
    hide();
}

bool QuitWindow::indicatorRunning() const
{
    return m_progress->maximum() == 0 && isVisible();
}
