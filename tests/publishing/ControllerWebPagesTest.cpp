// What the controller gives the page thread: uploads and the preferences'
// status are handed to the main thread without waiting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <thread>

#include "app/SkyloomController.h"
#include "publishing/CustomWebPagesThread.h"
#include "publishing/PublishingTestSupport.h"

using ControllerWebPagesTest = PublishingTest;

TEST_F(ControllerWebPagesTest, UploadsFromThePageThreadReachFtpThisOnTheMainThread)
{
    SkyloomController controller;
    QList<int> kinds;
    bool onMain = true;
    controller.hooks().ftpThis = [&](const QString&, int kind) {
        kinds << kind;
        onMain = onMain && QThread::currentThread() == qApp->thread();
    };
    controller.hooks().generateJournalHTML = [](int location) { return QStringLiteral("<p>%1</p>").arg(location); };
    const WebPagesHost host = controller.makeWebPagesHost();
    std::thread pageThread([&] {
        host.ftpThis(QStringLiteral("/out/index.htm"), kFTPUploadCustomWeb);
        host.ftpThis(QStringLiteral("/out/extra.htm"), kFTPUploadCustomWebThread2);
    });
    pageThread.join();
    EXPECT_TRUE(kinds.isEmpty());  // not waited for
    QElapsedTimer waited;
    waited.start();
    while (kinds.size() < 2 && waited.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(kinds, (QList<int>{1, 4}));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(host.journalHTML(0), QStringLiteral("<p>0</p>"));
}
