#pragma once
#include <QWidget>

class CustomGaugeView;

// A custom gauge's web twin: a window that is never shown, holding a gauge
// view set up like the window's, whose pictures go to the web pages.
class CustomGaugeWebWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CustomGaugeWebWindow(QWidget* parent = nullptr);
    ~CustomGaugeWebWindow() override;

    CustomGaugeView* getView() const { return m_view; }
    // The picture becomes n by n points (the window keeps room for a title bar).
    void setSize(int n);
    // The web twin never appears on screen.
    void setVisible(bool) override {}

private:
    CustomGaugeView* m_view;
};
