/*
 * Ties a CustomGraphView to a widget: paint events run its draw(), resize events pass on the new
 * size, and a timer finds the end of a live resize.
 */
#include "customgraphs/CustomGraphViewWidget.h"

#include "customgraphs/CustomGraphView.h"

#include <QPainter>
#include <QTimer>

CustomGraphViewWidget::CustomGraphViewWidget(CustomGraphView& view, QWidget* parent)
    : QWidget(parent), m_view(view), m_resizeEnd(new QTimer(this))
{
    // draw() covers the widget, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 80);
    m_resizeEnd->setSingleShot(true);
    m_resizeEnd->setInterval(300);
    connect(m_resizeEnd, &QTimer::timeout, this, [this] { m_view.viewDidEndLiveResize(); });
    m_view.setDisplay(this);
    m_view.setSize(QSizeF(size()));
}

void CustomGraphViewWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    m_view.draw(p);
}

void CustomGraphViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view.setSize(QSizeF(size()));
    if (isVisible()) {
        Q_EMIT liveResize();
        // Restarts a running timer, so the end comes 300 ms after the last resize.
        m_resizeEnd->start();
    }
}
