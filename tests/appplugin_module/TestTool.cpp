// An application plug-in for tests. Its name, category, interface version and
// update period come from ToolConfig. It counts the host's calls (properties),
// opens a window when selected that tells the host when it closes, and offers
// the host's keychain service to the tests (invokable methods).
#include <QCloseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "AppPlugIn.h"
#include "ToolConfig.h"

namespace {

class ToolWindow : public QWidget
{
public:
    explicit ToolWindow(std::function<void()> onClose) : m_onClose(std::move(onClose))
    {
        // Closing also deletes the window, which clears the tool's QPointer, so a later selection
        // builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The host is told first, while the window still exists; the base class then handles the
        // event.
        m_onClose();
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

class TestTool : public QObject, public AppPlugIn
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AppPlugIn_iid)
    Q_INTERFACES(AppPlugIn)
    Q_PROPERTY(int selectedCount MEMBER m_selected)
    Q_PROPERTY(int updateCount MEMBER m_updates)
    Q_PROPERTY(int quitCount MEMBER m_quits)
    Q_PROPERTY(int initCount MEMBER m_inits)
    Q_PROPERTY(bool windowOpen READ windowOpen)

public:
    qint64 interfaceVersion() override { return kToolConfig.interfaceVersion; }
    void initWithSkyloom(AppPlugInManagerAPI* host) override
    {
        // The pointer must be set before any other method uses the host; the password methods and
        // the window's close callback dereference it without a check.
        m_host = host;
        ++m_inits;
        // A period of 0 makes no request, so such a tool is not registered for updates.
        if (kToolConfig.updatePeriod > 0)
            m_host->requestUpdates(this, kToolConfig.updatePeriod);
    }
    qint64 category() override { return kToolConfig.category; }
    QString name() override { return QString::fromUtf8(kToolConfig.name); }
    QImage getImage() override
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return image;
    }
    void selectedFromMenu() override
    {
        ++m_selected;
        // Selecting the tool again while its window exists shows that same window; only the count
        // goes up.
        if (!m_window)
            m_window = new ToolWindow([this] { m_host->windowClosing(name()); });
        m_window->setWindowTitle(name());
        m_window->show();
    }
    void update() override { ++m_updates; }
    void quit() override
    {
        ++m_quits;
        // Quitting takes the same path as a user closing the window, so the host receives
        // windowClosing() here too.
        closeWindow();
    }
    void setCC(const QString& text) override { m_conditions = text; }
    QString getCC() override { return m_conditions; }

    // Deletion after a close is deferred, so the pointer can still be set for a moment; the
    // visibility test makes the window count as closed at once.
    bool windowOpen() const { return m_window && m_window->isVisible(); }
    Q_INVOKABLE void closeWindow()
    {
        if (m_window)
            m_window->close();
    }
    Q_INVOKABLE qint64 storePassword(const QString& password, const QString& key)
    {
        return m_host->setPassword(password, key);
    }
    Q_INVOKABLE QString password(const QString& key) { return m_host->getPasswordForKey(key); }

private:
    AppPlugInManagerAPI* m_host = nullptr;
    // A QPointer becomes null by itself when the window is deleted, which a plain pointer would
    // not.
    QPointer<QWidget> m_window;
    QString m_conditions;
    int m_selected = 0;
    int m_updates = 0;
    int m_quits = 0;
    int m_inits = 0;
};

#include "TestTool.moc"
