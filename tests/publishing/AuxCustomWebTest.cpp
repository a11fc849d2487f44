// The extra web files: their list file, their periods, the list rows and the
// details sheet.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "PublishingTestSupport.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "publishing/AuxCustomWebController.h"
#include "publishing/AuxCustomWebDetails.h"

namespace {

// Seeds the list file with entry() maps, starts a controller on it and checks what comes out at
// the other end. Hand-overs end in Handed, which notes them in the fixture's string list, while
// the sheet and delete tests work through the list window and read the file back. The list file
// must be written before make(), which returns a controller that has already started. Periods are
// tested by advancing the fixture's clock, so no test waits in real time.
QVariantMap entry(const QString& path, bool enabled, bool ftp, double minutes)
{
    return {{QStringLiteral("path"), path},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("FTP"), ftp},
            {QStringLiteral("periodMins"), minutes}};
}

// Notes every file handed over, with " ftp" when it is to be uploaded.
class Handed : public AuxFileQueue
{
public:
    explicit Handed(QStringList& list) : list(list) {}
    bool addAuxFile(const QString& path, bool ftp) override
    {
        list << path + (ftp ? QStringLiteral(" ftp") : QString());
        return true;
    }

private:
    // Belongs to the fixture, not to this object: the controller takes ownership of the queue, and
    // the test still needs to read the notes.
    QStringList& list;
};

class AuxCustomWebTest : public PublishingTest
{
protected:
    void SetUp() override
    {
        PublishingTest::SetUp();
        QDir().mkpath(Paths::dataFolder());
    }
    std::unique_ptr<AuxCustomWebController> make()
    {
        auto aux = std::make_unique<AuxCustomWebController>(std::make_unique<Handed>(handed));
        // The 30 s wait before the first hand-over counts from here, so tests advance the clock
        // only after make().
        aux->start(false);
        return aux;
    }
    QStringList handed;
};

TEST_F(AuxCustomWebTest, UnreadableListIsMovedAsideNotOverwritten)
{
    // Cut off inside the first key, so it can't be parsed as a complete property list.
    write(AuxCustomWebController::filePath(), "<plist><array><dict><key>path</key>");
    auto aux = make();
    EXPECT_TRUE(aux->getRulesArray().isEmpty());
    // The broken bytes must survive unchanged under the .bad name, so the user's entries can still
    // be rescued by hand.
    EXPECT_EQ(read(AuxCustomWebController::filePath() + QStringLiteral(".bad")), "<plist><array><dict><key>path</key>");
    EXPECT_EQ(PropertyList::readFile(AuxCustomWebController::filePath()).toList(), QVariantList());
    EXPECT_EQ(logged(QStringLiteral("moved aside")), 1);
}

TEST_F(AuxCustomWebTest, RowsNameStateUploadAndPeriod)
{
    // The period has one decimal and "minute" is singular at 1. A disabled file shows neither
    // upload nor period, even though its entry holds FTP true and 5 minutes.
    const struct
    {
        QVariantMap entry;
        const char* row;
    } cases[] = {
        {entry(QStringLiteral("/a/now.htm"), true, true, 1.5), "/a/now.htm (Enabled, FTP, 1.5 minutes)"},
        {entry(QStringLiteral("/a/now.htm"), true, false, 1), "/a/now.htm (Enabled, No FTP, 1.0 minute)"},
        {entry(QStringLiteral("/a/now.htm"), false, true, 5), "/a/now.htm (Disabled)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuxCustomWebController::rowText(c.entry), QString::fromLatin1(c.row));
}

TEST_F(AuxCustomWebTest, FilesAreHandedOverOnTheirOwnPeriods)
{
    PropertyList::writeFile(AuxCustomWebController::filePath(),
                            QVariantList{entry(QStringLiteral("/t/every.htm"), true, true, 0),
                                         entry(QStringLiteral("/t/ten.htm"), true, false, 10),
                                         entry(QStringLiteral("/t/off.htm"), false, true, 0)});
    auto aux = make();
    aux->checkForFilesToProcess();
    EXPECT_TRUE(handed.isEmpty());  // the first hand-over waits 30 s after start
    clock.advance(31);
    aux->checkForFilesToProcess();
    // /t/off.htm is missing although its period of 0 would make it due: being disabled wins.
    EXPECT_EQ(handed, (QStringList{"/t/every.htm ftp", "/t/ten.htm"}));
    // Only 6.5 s of the 600 s period of /t/ten.htm have passed, so /t/every.htm alone raises the
    // count from 2 to 3.
    clock.advance(6.5);
    aux->checkForFilesToProcess();
    EXPECT_EQ(handed.size(), 3);  // a period of 0 goes at every check
    // 606.5 s after its last hand-over /t/ten.htm is due again, and both files go in list order.
    clock.advance(600);
    aux->checkForFilesToProcess();
    EXPECT_EQ(handed.mid(3), (QStringList{"/t/every.htm ftp", "/t/ten.htm"}));
}

TEST_F(AuxCustomWebTest, DetailsSheetStoresTheEditAtItsPlaceAndDropsShortPaths)
{
    PropertyList::writeFile(AuxCustomWebController::filePath(),
                            QVariantList{entry(QStringLiteral("/t/a.htm"), true, true, 10),
                                         entry(QStringLiteral("/t/b.htm"), true, true, 10)});
    auto aux = make();
    AuxCustomWebListWindow list(*aux);
    ASSERT_EQ(list.list()->count(), 2);
    list.editSelectedRule(1);
    // The same sheet object serves the edit and both newFile() calls below, so one reference is
    // enough.
    AuxCustomWebDetails& sheet = *list.details();
    EXPECT_EQ(sheet.path->text(), QStringLiteral("/t/b.htm"));
    sheet.path->setText(QStringLiteral("/t/c.htm"));
    sheet.period->setText(QStringLiteral("2.5"));
    sheet.FTPCB->setChecked(false);
    sheet.handleOK();
    const QVariantList saved = PropertyList::readFile(AuxCustomWebController::filePath()).toList();
    ASSERT_EQ(saved.size(), 2);
    // Enabled was not touched on the sheet and must come back as true; the size of 2 shows the
    // edit replaced its entry instead of adding one.
    EXPECT_EQ(saved[1].toMap(), entry(QStringLiteral("/t/c.htm"), true, false, 2.5));
    EXPECT_EQ(list.list()->item(1)->text(), QStringLiteral("/t/c.htm (Enabled, No FTP, 2.5 minutes)"));

    list.newFile();
    // Two characters are too short for a path, so OK leaves the file at two entries.
    sheet.path->setText(QStringLiteral("ab"));
    sheet.handleOK();
    EXPECT_EQ(PropertyList::readFile(AuxCustomWebController::filePath()).toList().size(), 2);
    list.newFile();
    sheet.path->setText(QStringLiteral("/t/new.htm"));
    sheet.handleOK();
    EXPECT_EQ(PropertyList::readFile(AuxCustomWebController::filePath()).toList().size(), 3);
    EXPECT_EQ(list.list()->count(), 3);
}

TEST_F(AuxCustomWebTest, DeleteAsksWithTheFilesPathAndOnlyYesRemovesIt)
{
    PropertyList::writeFile(AuxCustomWebController::filePath(),
                            QVariantList{entry(QStringLiteral("/t/a.htm"), true, true, 10),
                                         entry(QStringLiteral("/t/b.htm"), true, true, 10)});
    auto aux = make();
    AuxCustomWebListWindow list(*aux);
    list.deleteCustomWebFile();  // no row chosen: nothing asked
    EXPECT_EQ(list.findChild<QMessageBox*>(), nullptr);
    for (const char* answer : {"No", "Yes"}) {
        // Chosen afresh for each answer. If "No" removed the entry, the second pass would have no
        // /t/b.htm to ask about.
        list.list()->setCurrentRow(1);
        list.deleteCustomWebFile();
        auto* box = list.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        // Title and question are joined without a space, hence "CheckSure".
        EXPECT_EQ(box->text() + box->informativeText(),
                  QStringLiteral("Delete Custom Web File CheckSure you want to delete the custom web file '/t/b.htm'?"));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String(answer))
                b->click();
        // Otherwise the next findChild() could return this answered box instead of the new one.
        delete box;
    }
    const QVariantList saved = PropertyList::readFile(AuxCustomWebController::filePath()).toList();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toMap().value(QStringLiteral("path")), QStringLiteral("/t/a.htm"));
}

} // namespace
