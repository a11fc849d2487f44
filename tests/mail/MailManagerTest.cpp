/*
 * Checks how mail is sent through an external script: the arguments and input it gets, how its
 * output and exit status become a result text and a failure flag, and how queued, hanging and
 * interrupted sends end. Some tests send to a real SMTP sink on loopback, others put a small shell
 * script in place and read the files it leaves. The recorder, installed as host, collects log
 * entries and flags. sendEmail() only queues, so its outcome is known after waitForIdle() or
 * shutdown(), while sendEmail1() has finished when it returns.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QTimeZone>

#include <cerrno>
#include <csignal>

#include "MailTestSupport.h"
#include "mail/MailManager.h"
#include "platform/Keychain.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"

using namespace mailtest;

namespace {

class MailManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is shared by the whole process, so each test begins with a new instance and
        // then installs its own host on it.
        MailManager::reset();
        recorder.install();
        setSmtp(QStringLiteral("127.0.0.1"), 25, false);
    }
    void TearDown() override
    {
        // Idle first: a send still running could otherwise report to a host that has been removed,
        // or read a clock that has been swapped.
        MailManager::sharedInstance().waitForIdle();
        MailManager::setHost(nullptr);
        // The time limit is static and would carry over from the test with the hanging script to
        // the next one.
        MailManager::setSendTimeLimitMs(0);
        Clock::setCurrent(nullptr);
    }
    Recorder recorder;
};

// 14 March 2026 09:05:07 in London (GMT).
const double kMorning = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7), QTimeZone("Europe/London")).toSecsSinceEpoch();

} // namespace

TEST_F(MailManagerTest, MailWithAttachmentArrivesAtRealSmtpServer)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.start()) << sink.problem().toStdString();
    setSmtp(QStringLiteral("127.0.0.1"), sink.port(), false);
    FakeClock clock(kMorning);
    Clock::setCurrent(&clock);

    QTemporaryDir dir;
    const QString attachment = dir.filePath(QStringLiteral("report.txt"));
    {
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("max 12.5 min 3.1\n");
    }
    MailManager& mail = MailManager::sharedInstance();
    // True means only that the mail was taken into the queue; whether it arrived is read after
    // waitForIdle().
    ASSERT_TRUE(mail.sendEmailWithContentToAddressAttachment(QStringLiteral("Skyloom Daily Email"),
                                                             QStringLiteral("Report attached."),
                                                             QStringLiteral("owner@example.test"), attachment));
    mail.waitForIdle();
    EXPECT_EQ(mail.resultString(), QStringLiteral("No error."));
    // A successful send reports too: one flag, false, which clears an earlier failure.
    EXPECT_EQ(recorder.flags(), QList<bool>{false});

    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 1);
    QByteArray m = messages.first();
    // Line ends are made uniform so that the multi-line texts below can be written with a plain
    // "\n".
    m.replace("\r\n", "\n");
    EXPECT_TRUE(m.contains("X-Envelope-To: owner@example.test")) << m.constData();
    EXPECT_TRUE(m.contains("\nSubject: Skyloom Daily Email")) << m.constData();
    // The time stamp follows the body after an empty line and comes from the fake clock, hence the
    // exact second.
    EXPECT_TRUE(m.contains("Report attached.\n\nSkyloom TimeStamp: 09:05:07 14-Mar-26")) << m.constData();
    EXPECT_TRUE(m.contains("filename=\"report.txt\"")) << m.constData();
    // The 17 bytes of the file encode to 24 characters, short enough to stay on one line of the
    // message, so a plain search finds them.
    EXPECT_TRUE(m.contains(QByteArray("max 12.5 min 3.1\n").toBase64())) << m.constData();
}

TEST_F(MailManagerTest, ScriptRefusesLineBreaksInSubjectAndAddress)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.start()) << sink.problem().toStdString();
    setSmtp(QStringLiteral("127.0.0.1"), sink.port(), false);
    MailManager& mail = MailManager::sharedInstance();
    // A line break in the subject would begin a new header line, here a Bcc with a second
    // recipient. The address below is tried with a bare "\n", so both forms of line break are
    // covered.
    EXPECT_FALSE(mail.sendEmail1(QStringLiteral("Hello\r\nBcc: victim@example.test"), QStringLiteral("x"),
                                 QStringLiteral("owner@example.test"), QString(), QString()));
    EXPECT_FALSE(mail.sendEmail1(QStringLiteral("Hello"), QStringLiteral("x"),
                                 QStringLiteral("owner@example.test\nvictim@example.test"), QString(), QString()));
    EXPECT_EQ(mail.resultString(), QStringLiteral("Badly formatted args."));
    EXPECT_TRUE(sink.messages().isEmpty());
}

TEST_F(MailManagerTest, AuthenticationIsNeverAttemptedWithoutTls)
{
    // The sink offers no STARTTLS: the password must not be sent in clear.
    SmtpSink sink;
    ASSERT_TRUE(sink.start()) << sink.problem().toStdString();
    setSmtp(QStringLiteral("127.0.0.1"), sink.port(), true);
    recorder.givenPassword = QStringLiteral("s3cret");
    MailManager& mail = MailManager::sharedInstance();
    EXPECT_FALSE(mail.sendEmail1(QStringLiteral("Hi"), QStringLiteral("x"), QStringLiteral("owner@example.test"),
                                 QString(), QString()));
    EXPECT_EQ(mail.resultString(), QStringLiteral("Error: Authentication not supported by server."));
    EXPECT_TRUE(sink.messages().isEmpty());
    // The log must not quote the password either, whatever the failure text says.
    for (const QString& e : recorder.entries())
        EXPECT_FALSE(e.contains(QStringLiteral("s3cret")));
}

TEST_F(MailManagerTest, ArgumentsAndPasswordOnStandardInput)
{
    // The script writes every argument followed by a line "--". Splitting at that mark keeps empty
    // arguments countable and leaves the line breaks inside the body alone; ten arguments give ten
    // marks and so eleven pieces, the last one empty.
    FakeScript script(QStringLiteral("for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > args.txt\n"
                                     "cat > stdin.txt"));
    setSmtp(QStringLiteral("smtp.example.test"), 587, true);
    // The space and the quote show that the password reaches the script unchanged, with no shell
    // quoting applied; one line feed ends it.
    recorder.givenPassword = QStringLiteral("pa ss\"word");
    MailManager& mail = MailManager::sharedInstance();
    ASSERT_TRUE(mail.sendEmail1(QStringLiteral("Subj"), QStringLiteral("Body"), QStringLiteral("to@example.test"),
                                QString(), QStringLiteral("/tmp/a.pdf")));
    const QStringList args = script.read(QStringLiteral("args.txt")).split(QStringLiteral("\n--\n"));
    ASSERT_EQ(args.size(), 11) << script.read(QStringLiteral("args.txt")).toStdString();   // ten and the tail
    EXPECT_EQ(args[0], QStringLiteral("station@example.test"));
    EXPECT_EQ(args[1], QStringLiteral("to@example.test"));
    EXPECT_EQ(args[2], QStringLiteral("Subj"));
    // No fake clock is set here, so the time after this text varies and only the beginning is
    // compared.
    EXPECT_TRUE(args[3].startsWith(QStringLiteral("Body\n\nSkyloom TimeStamp: ")));
    EXPECT_EQ(args[4], QStringLiteral("smtp.example.test"));
    EXPECT_EQ(args[5], QStringLiteral("owner"));
    EXPECT_EQ(args[6], QString());                      // never the password
    EXPECT_EQ(args[7], QStringLiteral("587"));
    EXPECT_EQ(args[8], QStringLiteral("1"));
    EXPECT_EQ(args[9], QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(script.read(QStringLiteral("stdin.txt")), QStringLiteral("pa ss\"word\n"));

    // Authentication off: port 587 in decimal, "0", nothing on standard input.
    setSmtp(QStringLiteral("smtp.example.test"), 587, false);
    ASSERT_TRUE(mail.sendEmail1(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("to@example.test"),
                                QString(), QString()));
    const QStringList args2 = script.read(QStringLiteral("args.txt")).split(QStringLiteral("\n--\n"));
    ASSERT_EQ(args2.size(), 11);
    EXPECT_EQ(args2[7], QStringLiteral("587"));
    EXPECT_EQ(args2[8], QStringLiteral("0"));
    // The first run left the password in this file, and the redirection empties it at each start,
    // so an empty text shows that the second run was given nothing.
    EXPECT_EQ(script.read(QStringLiteral("stdin.txt")), QString());
}

TEST_F(MailManagerTest, PasswordComesFromTheKeychainWhenNoHookGivesOne)
{
    FakeScript script(QStringLiteral("cat > stdin.txt"));
    setSmtp(QStringLiteral("smtp.example.test"), 587, true);
    // The memory backend stands in for the system's keychain, so the test neither needs nor
    // changes real entries.
    Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
    ASSERT_EQ(Keychain::sharedInstance().writePassword(QStringLiteral("emailPassword"), QStringLiteral("k3y")),
              Keychain::Status::Success);
    // With no password of its own the recorder passes the question on to MailHost::password(),
    // which is the path under test.
    recorder.givenPassword.reset();
    ASSERT_TRUE(MailManager::sharedInstance().sendEmail1(QStringLiteral("S"), QStringLiteral("B"),
                                                         QStringLiteral("to@example.test"), QString(), QString()));
    EXPECT_EQ(script.read(QStringLiteral("stdin.txt")), QStringLiteral("k3y\n"));
    // The backend is shared by the process as well; it is taken out so that later tests do not
    // find this password.
    Keychain::sharedInstance().setBackend(nullptr);
}

TEST_F(MailManagerTest, ScriptOutcomesAreClassified)
{
    struct Case
    {
        const char* output;
        int status;
        const char* result;
    };
    // Output counts even when the exit status is 0: the last row fails with its parenthesised text
    // as the reason. Without output the status decides, 0 for success and 3 for the general
    // failure. Known phrases get wording of their own, and other errors show the text from the
    // parenthesis on, as the 550 row does. Errno 8 gives "Mail server not found." in the row with
    // a parenthesis and "Badly formatted args." in the one without.
    const Case cases[] = {
        {"", 0, "No error."},
        {"", 3, "Error: The mail script failed."},
        {"SMTPRecipientsRefused (550, 'no such user')", 1, "Error: (550, 'no such user')"},
        {"gaierror [Errno 8] nodename nor servname provided (x)", 1, "Error: Mail server not found."},
        {"[Errno 8] server gone", 1, "Badly formatted args."},
        {"[Errno 60] timeout (operation timed out)", 1, "Error: Server did not respond."},
        {"STARTTLS extension not supported by server (x)", 1, "Error: Authentication not supported by server."},
        {"socket timeout (read)", 1, "Error: Connection timed-out."},
        {"warning (but exit 0)", 0, "Error: (but exit 0)"},
    };
    // Output and status are read from files beside the script, so one script serves all rows; both
    // files are rewritten before each send.
    FakeScript script(QStringLiteral("cat output.txt\nexit $(cat status.txt)"));
    MailManager& mail = MailManager::sharedInstance();
    for (const Case& c : cases) {
        QFile out(script.file(QStringLiteral("output.txt")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.output);
        // Closing writes the buffered bytes out before the script reads them; the status file
        // needs the same.
        out.close();
        QFile status(script.file(QStringLiteral("status.txt")));
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        status.write(QByteArray::number(c.status));
        status.close();

        const bool ok = mail.sendEmail1(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("a@example.test"),
                                        QString(), QString());
        EXPECT_EQ(ok, QByteArray(c.result) == "No error.") << c.output;
        EXPECT_EQ(mail.resultString(), QString::fromLatin1(c.result)) << c.output;
        // Flags and log entries pile up over the rows, so only the last one belongs to this send.
        EXPECT_EQ(recorder.flags().last(), !ok) << c.output;
        if (!ok) {
            EXPECT_EQ(recorder.entries().last(),
                      QStringLiteral("Mail: ***Mail Failed: %1***").arg(QString::fromLatin1(c.result)));
        }
    }
}

TEST_F(MailManagerTest, HangingScriptIsKilledAndCountsAsFailure)
{
    // With exec the shell becomes the sleep itself, so killing the script's process leaves no
    // sleeping child behind.
    FakeScript script(QStringLiteral("exec sleep 60"));
    MailManager::setSendTimeLimitMs(300);
    MailManager& mail = MailManager::sharedInstance();
    EXPECT_FALSE(mail.sendEmail1(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("a@example.test"),
                                 QString(), QString()));
    // Running over the limit gives the same text as a socket timeout reported by the script.
    EXPECT_EQ(mail.resultString(), QStringLiteral("Error: Connection timed-out."));
    EXPECT_EQ(recorder.flags(), QList<bool>{true});
}

TEST_F(MailManagerTest, AQuitEndsTheSendInProgressSoTheScriptDoesNotOutliveTheProgram)
{
    // The process number stays the same across exec, so the one written to pid.txt is that of the
    // sleep that must be ended.
    FakeScript script(QStringLiteral("echo $$ > pid.txt\nexec sleep 60"));
    MailManager& mail = MailManager::sharedInstance();
    ASSERT_TRUE(mail.sendEmail(QStringLiteral("first"), QStringLiteral("b"), QStringLiteral("a@example.test")));
    // The second mail has to wait behind the first, so the quit meets one send in progress and one
    // still queued.
    ASSERT_TRUE(mail.sendEmail(QStringLiteral("second"), QStringLiteral("b"), QStringLiteral("a@example.test")));
    QDeadlineTimer started(10000);
    // sendEmail() returns before the script runs, so the test polls for up to 10 seconds. The file
    // may exist while still empty, which is why its text is tested and not its presence.
    while (script.read(QStringLiteral("pid.txt")).trimmed().isEmpty() && !started.hasExpired())
        QThread::msleep(20);
    const int pid = script.read(QStringLiteral("pid.txt")).trimmed().toInt();
    // An unreadable number becomes 0, and kill() with 0 would address the test's own process group
    // and succeed, so the test must stop here.
    ASSERT_GT(pid, 0);

    QElapsedTimer quit;
    quit.start();
    mail.shutdown(200);
    EXPECT_LT(quit.elapsed(), 10000);   // well within the send's own limit of 180 s
    errno = 0;
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH also means that it
    // has been waited for, since a zombie would still be found.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);   // the script has gone
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(recorder.entries().contains(
        QStringLiteral("Mail: ***Mail Failed: Error: Skyloom quit before the mail was sent.***")))
        << recorder.entries().join('\n').toStdString();
    EXPECT_EQ(recorder.flags(), QList<bool>{true});   // the queued second mail never started
    // After shutdown() the queue takes no more mails.
    EXPECT_FALSE(mail.sendEmail(QStringLiteral("late"), QStringLiteral("b"), QStringLiteral("a@example.test")));
}

TEST_F(MailManagerTest, MissingScriptSetsFailureFlag)
{
    MailManager::setScriptPath(QStringLiteral("/nonexistent/send_email3.py"));
    MailManager& mail = MailManager::sharedInstance();
    EXPECT_FALSE(mail.sendEmail1(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("a@example.test"),
                                 QString(), QString()));
    // A script that cannot be started counts as a failed send and raises the flag like any other
    // failure.
    EXPECT_EQ(recorder.flags(), QList<bool>{true});
    MailManager::setScriptPath(QString());
}

TEST_F(MailManagerTest, QueueingChecksRecipientAndServer)
{
    FakeScript script(QStringLiteral("echo run >> runs.txt"));
    MailManager& mail = MailManager::sharedInstance();
    EXPECT_FALSE(mail.sendEmail(QStringLiteral("s"), QStringLiteral("b"), QString()));
    // The first call lacked a recipient; this one has a recipient but no server, so each condition
    // is refused by itself.
    Defaults::sharedInstance().setObject(QString(), QStringLiteral("emailSMTPServer"));
    EXPECT_FALSE(mail.sendEmail(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("a@example.test")));
    mail.waitForIdle();
    // read() gives an empty text for a file that does not exist, so this holds only if the script
    // never ran.
    EXPECT_EQ(script.read(QStringLiteral("runs.txt")), QString());
}

TEST_F(MailManagerTest, QueuedMailsRunOneAtATimeAndFailureFlagClears)
{
    // The file "busy" exists while a script runs. A second script started within that tenth of a
    // second would find it and write overlaps.txt. The third argument is the subject, which
    // records the order; "bad" prints an SMTP error but exits with 0, so its failure comes from
    // the output alone.
    FakeScript script(QStringLiteral(
        "if [ -e busy ]; then echo overlap >> overlaps.txt; fi\n"
        "touch busy; sleep 0.1; rm busy\n"
        "echo \"$3\" >> order.txt\n"
        "if [ \"$3\" = bad ]; then echo 'SMTPDataError (554, rejected)'; fi"));
    MailManager& mail = MailManager::sharedInstance();
    for (const char* s : {"one", "bad", "two", "three"})
        ASSERT_TRUE(mail.sendEmail(QString::fromLatin1(s), QStringLiteral("b"), QStringLiteral("a@example.test")));
    mail.waitForIdle();
    EXPECT_EQ(script.read(QStringLiteral("overlaps.txt")), QString());
    EXPECT_EQ(script.read(QStringLiteral("order.txt")), QStringLiteral("one\nbad\ntwo\nthree\n"));
    // One flag per mail in queue order: the failure of "bad" neither stops the queue nor outlasts
    // the next success.
    EXPECT_EQ(recorder.flags(), (QList<bool>{false, true, false, false}));
    EXPECT_EQ(mail.resultString(), QStringLiteral("No error."));
}

TEST_F(MailManagerTest, ResetGivesFreshInstanceWithSameController)
{
    // The test only compares this address, so no real object is needed behind it.
    auto* controller = reinterpret_cast<SkyloomController*>(0x1234);
    MailManager::sharedInstance().set_controller(controller);
    MailManager* before = &MailManager::sharedInstance();
    MailManager::reset();
    MailManager& after = MailManager::sharedInstance();
    EXPECT_NE(&after, before);
    EXPECT_EQ(after.controller(), controller);
    EXPECT_EQ(after.lastRunHour(), 0);
}

TEST(MailTexts, TableEntryIsUsedOnlyWhenPlaceholdersMatch)
{
    // "good" has the built-in text's placeholders in the same order plus an escaped percent sign,
    // while "bad" lacks the number. Returning the key itself stands for a missing entry.
    struct Table : MailHost
    {
        QString localized(const QString& key) override
        {
            if (key == QLatin1String("good"))
                return QStringLiteral("Eis in %@: %.1f Grad (%@) 100%%");
            if (key == QLatin1String("bad"))
                return QStringLiteral("Eis in %@ %@");
            return key;
        }
    } table;
    MailManager::setHost(&table);
    const QString builtIn = QStringLiteral("Ice at %@: %.1f C (%@)");
    // -1.26 written with one decimal gives -1.3 in all three texts.
    const QVariantList args{QStringLiteral("Home"), -1.26, QStringLiteral("note")};
    EXPECT_EQ(MailManager::formatText(QStringLiteral("good"), builtIn, args),
              QStringLiteral("Eis in Home: -1.3 Grad (note) 100%"));
    // Filling "bad" would put the number where the note belongs, so the built-in text is used,
    // just as for a missing entry.
    EXPECT_EQ(MailManager::formatText(QStringLiteral("bad"), builtIn, args), QStringLiteral("Ice at Home: -1.3 C (note)"));
    EXPECT_EQ(MailManager::formatText(QStringLiteral("none"), builtIn, args),
              QStringLiteral("Ice at Home: -1.3 C (note)"));
    EXPECT_EQ(MailManager::localized(QStringLiteral("none")), QStringLiteral("none"));
    MailManager::setHost(nullptr);
}
