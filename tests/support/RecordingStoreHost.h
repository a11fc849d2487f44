#pragma once
// A store host for tests: keeps the user log and the problems the store
// reports, answering each with `answer`.
#include "store/StoreHost.h"

#include <QStringList>

#include <vector>

struct RecordingStoreHost : StoreHost
{
    explicit RecordingStoreHost(StoreAnswer answer = StoreAnswer::Stop) : answer(answer) {}

    void userLog(const QString& text) override { log << text; }
    StoreAnswer problem(const StoreProblem& problem) override
    {
        problems.push_back(problem);
        return answer;
    }
    bool reported(StoreProblem::Kind kind) const
    {
        for (const StoreProblem& p : problems)
            if (p.kind == kind)
                return true;
        return false;
    }

    StoreAnswer answer;
    QStringList log;
    std::vector<StoreProblem> problems;
};
