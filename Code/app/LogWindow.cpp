/*
 * Builds the log window: one read-only text view that fills it without margins, wraps long lines
 * at its width and lets text be selected for copying.
 */
#include "app/LogWindow.h"

#include "platform/Strings.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

LogWindow::LogWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("LogWindow"));
    setWindowTitle(Strings::get(QStringLiteral("Log")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("logText"));
    m_text->setReadOnly(true);
    // With undo on, every appended entry and every trimmed block would be kept in the undo
    // history.
    m_text->setUndoRedoEnabled(false);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(10);
    m_text->setFont(font);
    layout->addWidget(m_text);
    resize(640, 420);
}
