#include "platform/AlertBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "platform/Strings.h"

namespace AlertBox {
namespace {

// A message box that tells a close without a button from a button: the
// plain one takes its escape button then, and with a single button that is
// the only one.
class NoticeBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;
    bool dismissed() const { return m_dismissed; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (!clickedButton())
            m_dismissed = true;
        QMessageBox::closeEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            close();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    bool m_dismissed = false;
};

QMessageBox* make(QMessageBox* box, Style style, const QString& title, const QString& message,
                  const QStringList& buttons, int escape)
{
    box->setIcon(style == Style::Critical ? QMessageBox::Critical : QMessageBox::Information);
    // The title stands in the box as its heading and the message below it;
    // the title bar names the program, so nothing is said twice.
    box->setWindowTitle(QStringLiteral("Skyloom"));
    box->setText(title);
    box->setInformativeText(message);
    const QStringList names = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
    if (escape < 0 || escape >= names.size())
        escape = int(names.size()) - 1;
    for (int i = 0; i < names.size(); ++i) {
        QPushButton* b = box->addButton(Strings::get(names[i]), QMessageBox::ActionRole);
        b->setProperty("alertIndex", i);
        if (i == 0)
            box->setDefaultButton(b);
        if (i == escape)
            box->setEscapeButton(b);
    }
    return box;
}

// Ends `loop` once a window, or any widget in it, has painted.
class PaintWatch final : public QObject
{
public:
    PaintWatch(QWidget* window, QEventLoop& loop) : m_loop(loop)
    {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // After this paint and the others of the same pass, which put
            // the window on the screen.
            QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QEventLoop& m_loop;
};

int indexOf(const QMessageBox* box)
{
    const QAbstractButton* clicked = box->clickedButton();
    return clicked ? clicked->property("alertIndex").toInt() : 0;
}

} // namespace

int run(Style style, const QString& title, const QString& message, const QStringList& buttons, int escape,
        QWidget* parent)
{
    QMessageBox* box = make(new QMessageBox(parent), style, title, message, buttons, escape);
    box->exec();
    const int index = indexOf(box);
    delete box;
    return index;
}

QMessageBox* show(Style style, const QString& title, const QString& message, const QStringList& buttons,
                  std::function<void(int)> answered, int escape, QWidget* parent)
{
    QMessageBox* box = make(new QMessageBox(parent), style, title, message, buttons, escape);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
        if (answered)
            answered(indexOf(box));
    });
    box->show();
    return box;
}

bool waitUntilDrawn(QWidget* box, int limitMs)
{
    if (!box || !box->isVisible())
        return false;
    QPointer<QWidget> watched(box);
    QEventLoop loop;
    PaintWatch watch(box, loop);
    // The paint comes once the window system has shown the window. Input
    // waits until then, so that no click lands on a box not yet seen.
    QTimer::singleShot(std::max(0, limitMs), &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->update();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return watched && watch.painted;
}

QMessageBox* notice(Style style, const QString& title, const QString& message, const QStringList& buttons,
                    std::function<void(int)> answered, QWidget* parent)
{
    auto* box = new NoticeBox(parent);
    make(box, style, title, message, buttons, -1);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
        if (answered)
            answered(box->dismissed() ? kDismissed : indexOf(box));
    });
    box->show();
    box->raise();
    return box;
}

} // namespace AlertBox
