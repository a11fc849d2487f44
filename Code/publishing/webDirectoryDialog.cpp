/*
 * Builds a small form for a web address and notes and mails what was entered through the mail
 * service handed to the constructor. showForm() remembers the window the form belongs to, and the
 * Send button then leads to webDirectoryOK(), which checks the address, hides the form and tries
 * to send. Both outcomes of a send, and a refused address, are reported through result(), which
 * also keeps the title for lastResultTitle().
 */
#include "publishing/webDirectoryDialog.h"

#include "platform/AlertBox.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "publishing/Sheet.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

webDirectoryDialog::webDirectoryDialog(std::unique_ptr<WebDirectoryMail> mail, QWidget* parent)
    : QDialog(parent), m_mail(std::move(mail))
{
    setObjectName(QStringLiteral("webDirectoryDialog"));
    setWindowTitle(Strings::get(QStringLiteral("Web Directory")));
    urlText = new QLineEdit(this);
    urlText->setPlaceholderText(QStringLiteral("https://"));
    urlText->setMinimumWidth(340);
    notesTextField = new QPlainTextEdit(this);
    auto* form = new QFormLayout;
    form->addRow(Strings::get(QStringLiteral("Web page address:")), urlText);
    form->addRow(Strings::get(QStringLiteral("Notes:")), notesTextField);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Strings::get(QStringLiteral("Send")), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { webDirectoryOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { webDirectoryCancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Clears only the last title: the address and notes typed earlier stay in their fields when the
// form is shown again.
void webDirectoryDialog::showForm(QWidget* window)
{
    parentWindow = window;
    placeOver(this, window);
    m_lastTitle.clear();
    open();
}

// Hiding and setting the result by hand, unlike reject(), emits neither rejected() nor finished().
void webDirectoryDialog::webDirectoryCancel()
{
    hide();
    setResult(QDialog::Rejected);
}

void webDirectoryDialog::result(const QString& title, const QString& text, QWidget* over)
{
    // Kept before translation, so lastResultTitle() gives the same text in every language.
    m_lastTitle = title;
    AlertBox::show(AlertBox::Style::Informational, Strings::get(title), Strings::get(text), {QStringLiteral("OK")}, {},
                   -1, over);
}

void webDirectoryDialog::webDirectoryOK()
{
    const QString url = urlText->text().trimmed();
    if (url.size() <= 7) {
        // The sheet stays open with what the user typed; the alert over it
        // says what is missing.
        result(QStringLiteral("Invalid URL"), QStringLiteral("Please enter the URL to your Skyloom web pages and try "
                                                             "again."),
               this);
        urlText->setFocus(Qt::OtherFocusReason);
        return;
    }
    // From here the form is hidden, so the later alerts go over parentWindow instead of this
    // dialog.
    hide();
    setResult(QDialog::Accepted);
    const QString recipient = Settings::webDirectoryAddress.get();
    const QString body = url + QStringLiteral("\r\r\r") + notesTextField->toPlainText();
    // The order matters: with an empty recipient or a null m_mail, sendEmail() is not called and
    // control falls through to the failure alert.
    if (!recipient.isEmpty() && m_mail &&
        m_mail->sendEmail(Strings::get(QStringLiteral("webDirectory entry")), body, recipient)) {
        result(QStringLiteral("Data Sent"),
               QStringLiteral("Thank you for sending your Skyloom web page information to Ostrel. Ostrel's staff will "
                              "check the details and then add your station to the web directory."),
               parentWindow);
        return;
    }
    result(QStringLiteral("Email failure"),
           recipient.isEmpty()
               ? QStringLiteral("Skyloom could not send your web page information to Ostrel: no web directory address is "
                                "set (webDirectoryAddress).")
               : QStringLiteral("Skyloom could not send your web page information to Ostrel. Please check your email "
                                "SMTP server settings either in the Internet Preferences (10.2) or mail.app (10.3) and "
                                "then try again."),
           parentWindow);
}
