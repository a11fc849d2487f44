// The list of upload services and the workers they make.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "UploadTestSupport.h"
#include "platform/Settings.h"
#include "remote/uploads/UploadService.h"
#include "remote/uploads/UploadWorker.h"
#include "support/FreshSettingsTest.h"

using namespace uploadtest;

namespace {

// Keeps the reports in the harness; nothing else to tell.
class RecordingHost final : public UploadHost
{
public:
    explicit RecordingHost(WorkerHarness& harness) : m_harness(harness) {}
    void report(const UploadReport& r) override { m_harness.record(r); }

private:
    WorkerHarness& m_harness;
};

using UploadServicesTest = FreshSettingsTest;

// Each listed service makes a worker that says its own hello and reports
// under its own id; no two services share an id, a hello or a setting.
TEST_F(UploadServicesTest, EachServiceMakesAWorkerThatReportsAsItself)
{
    ASSERT_FALSE(uploadServices().empty());
    std::set<int> ids, hellos;
    std::set<QString> enableKeys;
    WorkerHarness harness;
    RecordingHost host(harness);
    for (const UploadService* service : uploadServices()) {
        SCOPED_TRACE(service->name().toStdString());
        const UploadWorkerConfig config = service->config();
        EXPECT_TRUE(ids.insert(int(service->id())).second);
        EXPECT_TRUE(hellos.insert(config.helloId).second);
        EXPECT_TRUE(enableKeys.insert(config.enableKey).second);
        EXPECT_EQ(uploadService(service->id()), service);

        UploadWorker* worker = harness.start(service->makeWorker(host), config.helloId);
        ASSERT_NE(worker, nullptr);
        EXPECT_EQ(&worker->service(), service);
        ASSERT_TRUE(waitFor([&] { return !harness.reports().empty(); }));
        // Its setting is off in a fresh home: the worker starts disabled.
        EXPECT_EQ(harness.reports().front().service, service->id());
        EXPECT_EQ(harness.reports().front().state, UploadState::Disabled);
        harness.stop();
        harness.clear();
    }
}

// A running worker keeps its service's switch and sees each change of it at
// once, whichever thread writes it; its passes do not read the settings.
TEST_F(UploadServicesTest, AWorkerFollowsItsServicesSwitch)
{
    WorkerHarness harness;
    RecordingHost host(harness);
    for (const UploadService* service : uploadServices()) {
        SCOPED_TRACE(service->name().toStdString());
        const UploadWorkerConfig config = service->config();
        const SettingKey* enable = Settings::find(config.enableKey);
        ASSERT_NE(enable, nullptr);
        UploadWorker* worker = harness.start(service->makeWorker(host), config.helloId);
        ASSERT_NE(worker, nullptr);
        EXPECT_FALSE(worker->enabled());
        worker->SetRunState(1);  // the user's start writes the switch
        EXPECT_TRUE(worker->enabled());
        std::thread([enable] { enable->setStored(QStringLiteral("0")); }).join();
        EXPECT_FALSE(worker->enabled());
        enable->setStored(QStringLiteral("YES"));
        EXPECT_TRUE(worker->enabled());
        enable->reset();  // no value: off
        EXPECT_FALSE(worker->enabled());
        harness.stop();
        enable->setStored(QStringLiteral("1"));  // after the worker has gone
        enable->reset();
        harness.clear();
    }
}

} // namespace
