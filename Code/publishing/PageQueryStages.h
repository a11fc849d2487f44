#pragma once
// The web tag stages with an argument: the statistics queries ("STAT$...$"),
// the tags with a period ("WINDROSE8(TODAY)$" ...), the numbered custom graph
// and gauge pictures ("CUSTOMGRAPH$3$") and the counted journal entries
// ("COUNTEDJOURNT$2$"). They run on the page thread; pictures are rendered on
// the main thread through `hop`, each at most once per run, and each picture
// file is queued for upload once per run.
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "publishing/WebPagesHost.h"
#include "publishing/WebTagEngine.h"

struct PageStagesHooks
{
    // Runs work on the main thread and waits, with a time limit; false when
    // it did not run.
    std::function<bool(const std::function<void()>& work)> hop;
    // Writes a file into the output folder; false when it failed (logged).
    std::function<bool(const QByteArray& data, const QString& name)> saveFile;
    std::function<void(const QString& name)> addToUploadList;
    std::function<void(const QString& text)> log;  // the user log, "CustomWeb: " in front
    std::function<void()> fail;                    // the run is in error (state 990)
};

class PageQueryStages : public WebTagExtensions
{
public:
    PageQueryStages(const WebPagesHost& host, const WebTagEngine& engine, PageStagesHooks hooks);

    void beginRun() override;
    void processJournalTags(WebPage& page, int location) override;
    void processMiscTags(WebPage& page) override;
    void processQueryTags(WebPage& page) override;
    void processCustomGraphs(WebPage& page) override;
    void processCustomGauges(WebPage& page) override;

    // The number of a numbered tag: 1 to 4 digits, at least 1. Anything else
    // (a sign, a blank, a "/", a quote) is refused, so the text can go into a
    // file name and a src attribute as it is.
    static bool validNumber(const QString& n);

private:
    struct PictureKind
    {
        QString opener, file, element, missing, parseError;
        QByteArray (WebPagesHost::*render)(const QString& tag) const;  // on the main thread
    };
    void processPictures(WebPage& page, const PictureKind& kind);
    void processPeriodTag(WebPage& page, const QString& keyword,
                          const std::function<std::optional<QString>(int64_t older, int64_t newer)>& answer);
    std::optional<QString> maxGustDirection(int64_t older, int64_t newer, bool text) const;
    void refuse(const QString& logKey);

    const WebPagesHost& m_host;
    const WebTagEngine& m_engine;
    PageStagesHooks m_hooks;
    QHash<QString, bool> m_rendered;  // picture file -> written this run
    QSet<QString> m_uploaded;         // picture files queued this run
};
