/*
 * Asks the user with a modal box and, when Quit is chosen, ends the process on the spot. A
 * notifier registered beforehand runs first; it sits behind a mutex, so registering it and reading
 * it may happen on different threads.
 */
#include "app/CriticalAlert.h"

#include "platform/Diagnostics.h"
#include "platform/Strings.h"

#include <QMessageBox>
#include <QPushButton>

#include <mutex>
#include <unistd.h>

namespace CriticalAlert {
namespace {

std::mutex g_notifierMutex;
std::function<void()>& notifierSlot()
{
    static std::function<void()> notifier;
    return notifier;
}

} // namespace

Button ask(const QString& title, const QString& message, QWidget* parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Skyloom"));
    box.setText(title);
    box.setInformativeText(message);
    QPushButton* ok = box.addButton(Strings::get(QStringLiteral("OK")), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(Strings::get(QStringLiteral("Quit")), QMessageBox::DestructiveRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == quit ? Button::Quit : Button::OK;
}

void setQuitNotifier(std::function<void()> notifier)
{
    std::lock_guard<std::mutex> lock(g_notifierMutex);
    notifierSlot() = std::move(notifier);
}

} // namespace CriticalAlert

void performCriticalAlertWithQuit(const QStringList& titleAndMessage)
{
    // value() gives an empty string for a missing element, so a short list is no error.
    const QString title = titleAndMessage.value(0);
    const QString message = titleAndMessage.value(1);
    if (CriticalAlert::ask(title, message) == CriticalAlert::Button::OK)
        return;
    SL_DIAG(QStringLiteral("Quit chosen in the critical alert \"%1\"; exiting now.").arg(title));
    std::function<void()> notifier;
    {
        // Copied under the lock and called after it is released, so a notifier that registers
        // another one does not deadlock.
        std::lock_guard<std::mutex> lock(CriticalAlert::g_notifierMutex);
        notifier = CriticalAlert::notifierSlot();
    }
    if (notifier)
        notifier();
    // _exit runs no destructors or exit handlers and does not flush stdio, so whatever is still
    // buffered must be written here.
    Diagnostics::flush();
    std::fflush(nullptr);
    ::_exit(0);
}
