#pragma once
// The small key printed under a history graph: the colour and name of
// location 1 and the time of printing.
#include <QDateTime>
#include <QRectF>
#include <QWidget>

class QPainter;

class simpleKey : public QWidget
{
    Q_OBJECT
public:
    explicit simpleKey(QWidget* parent = nullptr);

    // Draws the key into `bounds` of any painter for the time `printedAt`.
    static void drawKey(QPainter& painter, const QRectF& bounds, const QDateTime& printedAt);

protected:
    void paintEvent(QPaintEvent* event) override;
};
