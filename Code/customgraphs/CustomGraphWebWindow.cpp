/*
 * Changes the size of the web view one side at a time.
 */
#include "customgraphs/CustomGraphWebWindow.h"

#include "customgraphs/CustomGraphDefinition.h"

CustomGraphWebWindow::CustomGraphWebWindow()
    : m_view(QSizeF(double(CustomGraphDefinition::kDefaultWebWidth), double(CustomGraphDefinition::kDefaultWebHeight)))
{
}

void CustomGraphWebWindow::setWidth(int64_t width)
{
    m_view.setSize(QSizeF(double(CustomGraphDefinition::clampPictureSide(width)), m_view.size().height()));
}

// The other side is read back from the view, so width and height may be set in either order.
void CustomGraphWebWindow::setHeight(int64_t height)
{
    m_view.setSize(QSizeF(m_view.size().width(), double(CustomGraphDefinition::clampPictureSide(height))));
}
