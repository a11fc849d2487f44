#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;

// The small window shown while the program quits: a busy indicator and one
// line of text.
class QuitWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QuitWindow(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // Centres the window on its screen, shows it in front and starts the
    // indicator.
    void present();
    // Stops the indicator and hides the window.
    void dismiss();
    bool indicatorRunning() const;

private:
    QLabel* m_text;
    QProgressBar* m_progress;
};
