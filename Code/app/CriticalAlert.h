#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The critical alert with a Quit button that station drivers can raise
// through their host. Main thread only.
namespace CriticalAlert {

enum class Button { OK, Quit };

// Shows a modal critical message box with `title` and `message` and the
// buttons "OK" (default) and "Quit" from the string table; returns the one
// pressed (closing the box counts as OK).
Button ask(const QString& title, const QString& message, QWidget* parent = nullptr);

// Called just before a Quit ends the process (the controller shows its quit
// notification here).
void setQuitNotifier(std::function<void()> notifier);

} // namespace CriticalAlert

// Element 0 is the title, element 1 the message. "OK" returns; "Quit" shows
// the quit notification, flushes the diagnostics log and ends the process at
// once with status 0, without the quit sequence.
void performCriticalAlertWithQuit(const QStringList& titleAndMessage);
