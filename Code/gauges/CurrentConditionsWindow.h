#pragma once
// The current-conditions window: shows the window copy's canvas and repaints
// the parts that the copy redrew; below it, the check box for the gauges'
// reset of minima and maxima at midnight.
#include <QPointer>
#include <QWidget>

class QCheckBox;
class currentConditionsView;

class CurrentConditionsWindow : public QWidget
{
    Q_OBJECT
public:
    // The strip under the panel that holds the check box.
    static constexpr int kControlsHeight = 28;

    explicit CurrentConditionsWindow(currentConditionsView& view, QWidget* parent = nullptr);

    // Follows the panel's width (the solar dial widens it by 140 points).
    void fitToView();

    // The check box "gaugesResetMinMax", set without telling anyone.
    void setResetMinMaxAtMidnight(bool on);
    bool resetMinMaxAtMidnight() const;

Q_SIGNALS:
    // The user closes the window (the controller answers with hideCC).
    void closing();
    // The user ticks or clears the midnight reset check box.
    void resetMinMaxAtMidnightChanged(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<currentConditionsView> m_view;
    QCheckBox* m_resetMinMax;
};
