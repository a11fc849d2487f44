/*
 * Keeps a gauge view in an undisplayed widget, where one requested side length, held within the
 * definition's limits, sizes both the window and the square view inside it.
 */
#include "gauges/CustomGaugeWebWindow.h"

#include "gauges/CustomGaugeDefinition.h"
#include "gauges/CustomGaugeView.h"

CustomGaugeWebWindow::CustomGaugeWebWindow(QWidget* parent) : QWidget(parent), m_view(new CustomGaugeView(this))
{
    setAttribute(Qt::WA_DontShowOnScreen);
    setSize(CustomGaugeDefinition::kDefaultWebSize);
}

CustomGaugeWebWindow::~CustomGaugeWebWindow() = default;

void CustomGaugeWebWindow::setSize(int n)
{
    n = qBound(CustomGaugeDefinition::kMinSide, n, CustomGaugeDefinition::kMaxSide);
    resize(n, n + 20);
    m_view->setGeometry(0, 0, n, n);
    m_view->update();
}
