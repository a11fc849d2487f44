#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;

// The window shown while the program starts: the program's name, a line for
// the current step and a progress bar. The user log writes each entry into it
// until it is faded out (LogManager::closeBootProgressWin).
//
// The bar counts in hundredths of a step, so the log can advance it by 0.3.
class BootWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kProgressScale = 100;

    explicit BootWindow(QWidget* parent = nullptr);

    QProgressBar* progressBar() const { return m_progress; }
    QLabel* textField() const { return m_text; }

    // Sets the bar's range in steps (start-up uses 0 to 30).
    void setProgressRange(double minimum, double maximum);
    // The bar's position in steps.
    double progress() const;

    // Shows the window and fades it in: opacity 0.0, 0.1, ... 0.9 with a 15 ms
    // pause and a run-loop drain after each, then 1.0.
    void fadeIn();

    // Lets the main run loop handle what is pending (one 20 ms slice), so
    // windows draw while start-up keeps the main thread busy.
    static void drainRunLoop();

private:
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QProgressBar* m_progress = nullptr;
};
