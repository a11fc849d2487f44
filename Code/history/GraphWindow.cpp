/*
 * Hosts one graph view in a window of its own, puts the user's close request to a callback, and
 * reports a new frame once moves and resizes have been still for a while.
 */
#include "history/GraphWindow.h"

#include "history/BasicGraph.h"

#include <QCloseEvent>
#include <QVBoxLayout>

GraphWindow::GraphWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new BasicGraph(this);
    layout->addWidget(m_view);
    setMinimumSize(200, 120);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kFrameSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (m_frameSettled)
            m_frameSettled(this);
    });
}

GraphWindow::~GraphWindow() = default;

void GraphWindow::closeWithoutAsking()
{
    // close() runs closeEvent() before it returns, so the flag covers just this one close.
    m_closingWithoutAsking = true;
    close();
    m_closingWithoutAsking = false;
}

void GraphWindow::flushFrame()
{
    if (!m_settle.isActive())
        return;
    // Stopping the timer first keeps the same frame from being reported a second time.
    m_settle.stop();
    if (m_frameSettled)
        m_frameSettled(this);
}

void GraphWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closingWithoutAsking && m_shouldClose && !m_shouldClose(this)) {
        event->ignore();
        return;
    }
    flushFrame();
    event->accept();
}

void GraphWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    frameMoving();
}

void GraphWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    frameMoving();
}

void GraphWindow::frameMoving()
{
    // Only the user's moves of a shown window count; frames set while the
    // window is hidden are written by whoever set them.
    if (isVisible())
        m_settle.start();
}
