#include "gauges/CurrentConditionsWindow.h"

#include <QCloseEvent>
#include <QPainter>

#include "gauges/currentConditionsView.h"
#include "platform/Strings.h"

CurrentConditionsWindow::CurrentConditionsWindow(currentConditionsView& view, QWidget* parent)
    : QWidget(parent), m_view(&view)
{
    setWindowTitle(Strings::get(QStringLiteral("Current Conditions")));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&view, &currentConditionsView::canvasChanged, this, qOverload<const QRect&>(&QWidget::update));
    fitToView();
}

void CurrentConditionsWindow::fitToView()
{
    if (m_view)
        setFixedSize(m_view->width(), m_view->height());
}

void CurrentConditionsWindow::showEvent(QShowEvent* event)
{
    if (m_view) {
        m_view->setDevicePixelRatio(devicePixelRatioF());
        m_view->setShown(!isMinimized());
    }
    QWidget::showEvent(event);
}

// The panel draws nothing while it cannot be seen.
void CurrentConditionsWindow::hideEvent(QHideEvent* event)
{
    if (m_view)
        m_view->setShown(false);
    QWidget::hideEvent(event);
}

void CurrentConditionsWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && m_view)
        m_view->setShown(isVisible() && !isMinimized());
    QWidget::changeEvent(event);
}

void CurrentConditionsWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_view || m_view->canvas().isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    const QImage& canvas = m_view->canvas();
    const qreal ratio = canvas.devicePixelRatio();
    const QRect area = event->rect();
    painter.drawImage(QRectF(area), canvas,
                      QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
}

void CurrentConditionsWindow::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    event->accept();
}
