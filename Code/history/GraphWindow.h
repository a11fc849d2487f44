#pragma once
// One built-in history graph window: a BasicGraph filling the window. Its
// close button asks its delegate first; a move or resize is reported once it
// has ended, not on every step.
#include <QTimer>
#include <QWidget>

#include <functional>

class BasicGraph;

class GraphWindow : public QWidget
{
    Q_OBJECT
public:
    // How long a frame must stay still before it counts as the new frame.
    static constexpr int kFrameSettleMs = 400;

    explicit GraphWindow(QWidget* parent = nullptr);
    ~GraphWindow() override;

    BasicGraph* view() const { return m_view; }

    // Asked when the user closes the window; answering false keeps it open.
    void setShouldClose(std::function<bool(GraphWindow*)> ask) { m_shouldClose = std::move(ask); }
    // Told the window's frame once a move or resize has settled.
    void setFrameSettled(std::function<void(GraphWindow*)> told) { m_frameSettled = std::move(told); }

    // Closes without asking the delegate (the menu's close actions and the
    // layouts).
    void closeWithoutAsking();
    // A settled frame that has not been reported yet is reported now.
    void flushFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void frameMoving();

    BasicGraph* m_view = nullptr;
    QTimer m_settle;
    std::function<bool(GraphWindow*)> m_shouldClose;
    std::function<void(GraphWindow*)> m_frameSettled;
    bool m_closingWithoutAsking = false;
};
