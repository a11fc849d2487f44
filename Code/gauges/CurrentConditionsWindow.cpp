/*
 * Shows the panel's canvas image in a window of fixed size, with a strip for the check box below
 * it. The view reports a redrawn rectangle through canvasChanged, update queues just that part,
 * and paintEvent copies it from the canvas. The show, hide and window state events tell the view
 * whether it can be seen. The view is held by a QPointer and may be destroyed first, so the
 * handlers test it before use.
 */
#include "gauges/CurrentConditionsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include "gauges/currentConditionsView.h"
#include "platform/Strings.h"

CurrentConditionsWindow::CurrentConditionsWindow(currentConditionsView& view, QWidget* parent)
    : QWidget(parent), m_view(&view),
      m_resetMinMax(new QCheckBox(Strings::get(QStringLiteral("Reset minima and maxima at midnight")), this))
{
    setWindowTitle(Strings::get(QStringLiteral("Current Conditions")));
    // Qt does not clear the background with this set, so paintEvent has to fill the whole exposed
    // area itself, the strip included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_resetMinMax->setObjectName(QStringLiteral("gaugesResetMinMax"));
    connect(m_resetMinMax, &QCheckBox::toggled, this, &CurrentConditionsWindow::resetMinMaxAtMidnightChanged);
    connect(&view, &currentConditionsView::canvasChanged, this, qOverload<const QRect&>(&QWidget::update));
    fitToView();
}

void CurrentConditionsWindow::fitToView()
{
    if (!m_view)
        return;
    setFixedSize(m_view->width(), m_view->height() + kControlsHeight);
    const QSize box = m_resetMinMax->sizeHint();
    // Centred in the strip: a box 20 high in the 28 of kControlsHeight starts 4 below the panel.
    m_resetMinMax->setGeometry(8, m_view->height() + (kControlsHeight - box.height()) / 2, box.width(), box.height());
}

void CurrentConditionsWindow::setResetMinMaxAtMidnight(bool on)
{
    // Holds back the box's toggled signal, and with it resetMinMaxAtMidnightChanged, until the
    // function returns.
    const QSignalBlocker quiet(m_resetMinMax);
    m_resetMinMax->setChecked(on);
}

bool CurrentConditionsWindow::resetMinMaxAtMidnight() const
{
    return m_resetMinMax->isChecked();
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
    // A minimised window still counts as visible in Qt, so both states are tested.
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
    const QRect controls(0, m_view->height(), width(), height() - m_view->height());
    if (event->rect().intersects(controls))
        painter.fillRect(controls, palette().window());
    const QImage& canvas = m_view->canvas();
    const qreal ratio = canvas.devicePixelRatio();
    const QRect area = event->rect() & QRect(0, 0, m_view->width(), m_view->height());
    if (area.isEmpty())
        return;
    // The target is in window points, the source in image pixels: at ratio 2 an area of 100 by 50
    // at (10, 20) is read as 200 by 100 at (20, 40).
    painter.drawImage(QRectF(area), canvas,
                      QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
}

void CurrentConditionsWindow::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    event->accept();
}
