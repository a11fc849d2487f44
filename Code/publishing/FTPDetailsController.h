#pragma once
// The FTP account sheet of either web site: user name, password and the
// address of the upload folder, and a step-wise connection test that checks
// the fields and then uploads the test page with curl. The upload runs as a
// child process the window never waits for: the sheet shows its progress and
// the test can be cancelled.
#include <QDialog>
#include <QProcess>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TimeBaseTimer;

// Where the sheet reads and stores the account; each default body: no store.
class FTPAccountHost
{
public:
    virtual ~FTPAccountHost() = default;
    // The stored password of the account (custom web pages: true); none when
    // the keychain has none.
    virtual std::optional<QString> password(bool customWeb) const
    {
        Q_UNUSED(customWeb);
        return std::nullopt;
    }
    // Stores the account the preferences window opened the sheet for.
    virtual void setFTPPrefs(const QString& user, const QString& password, const QString& url, QWidget* sheet) const
    {
        Q_UNUSED(user);
        Q_UNUSED(password);
        Q_UNUSED(url);
        Q_UNUSED(sheet);
    }
};

class FTPDetailsController : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kTestPage = "Skyloom_test.html";

    // Owns its host.
    explicit FTPDetailsController(std::unique_ptr<FTPAccountHost> host, QWidget* parent = nullptr);
    ~FTPDetailsController() override;

    // Opens the sheet over `window` for one account, filled from the settings
    // and the keychain.
    void showDetails(QWidget* window, bool customWeb);
    void FTPDetailsOK();
    void FTPDetailsCancel();
    void FTPDetailsTest();
    void testFTP();
    void stopTest();
    void cancelTest();

    // What the sheet shows: the test text and the progress (0 to 10).
    QString testText() const;
    double progress() const { return m_progress; }
    bool testRunning() const;
    QStringList lastArguments() const { return m_lastArguments; }
    void setCurlPath(const QString& path) { m_curlPath = path; }
    // The test page among the resources.
    static QString testPagePath();

    QLineEdit* FTPUserText = nullptr;
    QLineEdit* FTPPasswordText = nullptr;
    QLineEdit* FTPURLText = nullptr;

private:
    void show(const QString& key);
    void setProgress(double value);
    void startUpload(const QString& target);
    void uploadFinished();

    std::unique_ptr<FTPAccountHost> m_host;
    QLabel* FTTestText = nullptr;
    QLabel* m_secretsNote = nullptr;   // shown when the password goes to the secrets file
    QProgressBar* FTPTestProgress = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    std::unique_ptr<TimeBaseTimer> m_pollTimer;
    std::unique_ptr<QProcess> m_curl;
    qint64 test_upload_state = 0;
    double m_progress = 0;
    QString m_curlPath;
    QStringList m_lastArguments;
};
