#pragma once
// The current-conditions window: shows the window copy's canvas and repaints
// the parts that the copy redrew.
#include <QPointer>
#include <QWidget>

class currentConditionsView;

class CurrentConditionsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CurrentConditionsWindow(currentConditionsView& view, QWidget* parent = nullptr);

    // Follows the panel's width (the solar dial widens it by 140 points).
    void fitToView();

Q_SIGNALS:
    // The user closes the window (the controller answers with hideCC).
    void closing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<currentConditionsView> m_view;
};
