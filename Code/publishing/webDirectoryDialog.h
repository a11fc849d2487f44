#pragma once
// The web directory sheet: sends the address of the station's web pages,
// with the user's notes, by e-mail to the maker's directory of station web
// sites. The directory's address is the setting webDirectoryAddress (empty
// until set): without it nothing is sent.
#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

class webDirectoryDialog : public QDialog
{
    Q_OBJECT
public:
    // The mail service: true when the mail was accepted for sending.
    using SendEmail = std::function<bool(const QString& subject, const QString& body, const QString& address)>;
    static constexpr const char* kAddressKey = "webDirectoryAddress";

    explicit webDirectoryDialog(SendEmail sendEmail, QWidget* parent = nullptr);

    void showForm(QWidget* window);
    void webDirectoryOK();
    void webDirectoryCancel();

    // The result alert's title of the last send ("" when none was shown).
    QString lastResultTitle() const { return m_lastTitle; }

    QLineEdit* urlText = nullptr;
    QPlainTextEdit* notesTextField = nullptr;

private:
    void result(const QString& title, const QString& text, QWidget* over);
    SendEmail m_sendEmail;
    QWidget* parentWindow = nullptr;
    QString m_lastTitle;
};
