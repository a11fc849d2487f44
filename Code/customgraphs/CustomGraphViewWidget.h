#pragma once
// Shows a CustomGraphView in a window: paints it at the widget's size and
// reports the live resize (it ends when no resize came for a moment).
#include "customgraphs/CustomGraphView.h"

#include <QWidget>

class QTimer;

class CustomGraphViewWidget : public QWidget, private CustomGraphViewDisplay
{
    Q_OBJECT
public:
    explicit CustomGraphViewWidget(CustomGraphView& view, QWidget* parent = nullptr);

    CustomGraphView& graphView() const { return m_view; }
    QSize sizeHint() const override { return QSize(840, 480); }

Q_SIGNALS:
    void liveResize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // CustomGraphViewDisplay: the widget repaints.
    void needsDisplay() override { update(); }

    CustomGraphView& m_view;
    QTimer* m_resizeEnd;
};
