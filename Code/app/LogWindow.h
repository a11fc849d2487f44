#pragma once
#include <QWidget>

class QPlainTextEdit;

// The log window: the user log's read-only text in a 10-point font. The user
// log (LogManager) appends the entries; the window only shows them.
class LogWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LogWindow(QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return m_text; }

private:
    QPlainTextEdit* m_text = nullptr;
};
