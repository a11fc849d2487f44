#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

// Alerts with buttons named by string-table keys. The first button is the
// default; closing the alert (Escape, the close box) presses the button at
// `escape`, the last one unless given. Main thread.
namespace AlertBox {

enum class Style { Informational, Critical };

// Shows the alert modally; answers the index of the button pressed.
int run(Style style, const QString& title, const QString& message, const QStringList& buttons, int escape = -1,
        QWidget* parent = nullptr);

// Shows the alert without waiting and returns it at once; `answered` receives
// the index of the button pressed. The alert deletes itself when it closes.
QMessageBox* show(Style style, const QString& title, const QString& message, const QStringList& buttons,
                  std::function<void(int)> answered, int escape = -1, QWidget* parent = nullptr);

// Lets the program's events run until `box`, shown, has painted itself, for
// at most `limitMs`: a box shown just before a long stretch of work would
// otherwise stand empty on the screen until that work is done. Answers
// whether it painted (false for no box or a hidden one).
bool waitUntilDrawn(QWidget* box, int limitMs = 2000);

// What a notice answers when it is closed without a button.
constexpr int kDismissed = -1;

// A notice: shown like show(), without waiting, and kept above the program's
// other windows until it is answered. Closing it (the window's close box,
// Escape) presses no button: `answered` receives kDismissed.
QMessageBox* notice(Style style, const QString& title, const QString& message, const QStringList& buttons,
                    std::function<void(int)> answered, QWidget* parent = nullptr);

} // namespace AlertBox
