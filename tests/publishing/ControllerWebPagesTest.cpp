// What the controller gives the page thread: uploads and the preferences'
// status are handed to the main thread without waiting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <thread>

#include "app/AppPlugInHostAdapter.h"
#include "app/ControllerAnswersAdapter.h"
#include "app/PortTargetsAdapter.h"
#include "app/SkyloomController.h"
#include "app/SyntheticChannelsAdapter.h"
#include "publishing/CustomWebPagesThread.h"
#include "publishing/SimpleWebGen.h"
#include "publishing/StatQuery.h"
#include "publishing/PublishingTestSupport.h"

using ControllerWebPagesTest = PublishingTest;

TEST_F(ControllerWebPagesTest, UploadsFromThePageThreadReachFtpThisOnTheMainThread)
{
    SkyloomController controller;
    QList<int> kinds;
    bool onMain = true;
    struct NotedUploads final : PortTargetsAdapter
    {
        QList<int>& kinds;
        bool& onMain;
        NotedUploads(SkyloomController& c, QList<int>& noted, bool& main)
            : PortTargetsAdapter(c), kinds(noted), onMain(main)
        {}
        void ftpThis(const QString&, int kind) override
        {
            kinds << kind;
            onMain = onMain && QThread::currentThread() == qApp->thread();
        }
    };
    struct Journal final : ControllerAnswersAdapter
    {
        using ControllerAnswersAdapter::ControllerAnswersAdapter;
        QString generateJournalHTML(int location) override { return QStringLiteral("<p>%1</p>").arg(location); }
    };
    controller.setPortTargets(std::make_unique<NotedUploads>(controller, kinds, onMain));
    controller.setAnswers(std::make_unique<Journal>(controller));
    const std::unique_ptr<SimpleWebHost> host = controller.makeWebPagesHost();
    std::thread pageThread([&] {
        host->ftpThis(QStringLiteral("/out/index.htm"), kFTPUploadCustomWeb);
        host->ftpThis(QStringLiteral("/out/extra.htm"), kFTPUploadCustomWebThread2);
    });
    pageThread.join();
    EXPECT_TRUE(kinds.isEmpty());  // not waited for
    QElapsedTimer waited;
    waited.start();
    while (kinds.size() < 2 && waited.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(kinds, (QList<int>{1, 4}));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(host->journalHTML(0), QStringLiteral("<p>0</p>"));
}

// One STAT$ evaluator answers the pages and the plug-ins; with no station and
// no statistics yet, every value is "N/A" rather than a made-up number.
TEST_F(ControllerWebPagesTest, PagesAndPlugInsShareOneQueryEvaluator)
{
    SkyloomController controller;
    const std::unique_ptr<SimpleWebHost> host = controller.makeWebPagesHost();
    ASSERT_TRUE(host->queries());
    EXPECT_EQ(host->queries(), controller.statQueries().get());
    AppPlugInHostAdapter plugIns(controller);
    EXPECT_EQ(plugIns.getQueryResult(QStringLiteral("TEMPERATURE:CURRENT")), QStringLiteral("N/A"));
    EXPECT_EQ(plugIns.getQueryResult(QStringLiteral("TEMPERATURE:MAX:TODAY")), QStringLiteral("N/A"));
    EXPECT_EQ(plugIns.getQueryResult(QStringLiteral("TEMPERATURE:BLAH")), QStringLiteral("Syntax Error"));
    EXPECT_TRUE(log.isEmpty());  // only the page thread logs a bad tag
    EXPECT_EQ(host->journalHTMLCount(0, 2), std::nullopt);  // no journal before the store
}

// A synthetic channel's formula asks the same evaluator through the plug-in
// host's STAT$ text, and reads the answer as the scripting keys do.
TEST_F(ControllerWebPagesTest, SyntheticFormulasAskTheSharedQueryEvaluator)
{
    SkyloomController controller;
    SyntheticChannelsAdapter synthetic(controller);
    FormulaEvaluator::QueryAnswer a = synthetic.query(QStringLiteral("STAT$TEMPERATURE:CURRENT$"));
    EXPECT_FALSE(a.ok);  // no plug-in host yet
    controller.launchAppPlugInManager();
    a = synthetic.query(QStringLiteral("the STAT$TEMPERATURE:MAX:TODAY$ now"));
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, QStringLiteral("N/A"));  // no statistics yet, and no number made up
    EXPECT_EQ(a.value, -1000000.0);
    a = synthetic.query(QStringLiteral("STAT$TEMPERATURE:BLAH$"));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, QStringLiteral("N/A"));
}
