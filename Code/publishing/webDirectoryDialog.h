#pragma once
// The web directory sheet: sends the address of the station's web pages,
// with the user's notes, by e-mail to the maker's directory of station web
// sites. The directory's address is the setting webDirectoryAddress (empty
// until set): without it nothing is sent.
#include <QDialog>

#include <memory>

class QLineEdit;
class QPlainTextEdit;

// The mail service the sheet sends with.
class WebDirectoryMail
{
public:
    virtual ~WebDirectoryMail() = default;
    // True when the mail was accepted for sending.
    virtual bool sendEmail(const QString& subject, const QString& body, const QString& address) = 0;
};

class webDirectoryDialog : public QDialog
{
    Q_OBJECT
public:
    // Owns `mail` (null: nothing is sent).
    explicit webDirectoryDialog(std::unique_ptr<WebDirectoryMail> mail, QWidget* parent = nullptr);

    void showForm(QWidget* window);
    void webDirectoryOK();
    void webDirectoryCancel();

    // The result alert's title of the last send ("" when none was shown).
    QString lastResultTitle() const { return m_lastTitle; }

    QLineEdit* urlText = nullptr;
    QPlainTextEdit* notesTextField = nullptr;

private:
    void result(const QString& title, const QString& text, QWidget* over);
    std::unique_ptr<WebDirectoryMail> m_mail;
    QWidget* parentWindow = nullptr;
    QString m_lastTitle;
};
