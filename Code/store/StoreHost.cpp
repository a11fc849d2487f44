/*
 * Supplies the answers of a bare host: a pending data update goes on, other problems stop.
 */
#include "store/StoreHost.h"

#include "weather/DataSelector.h"

StoreAnswer StoreHost::problem(const StoreProblem& problem)
{
    return problem.kind == StoreProblem::Kind::DataUpdateNeeded ? StoreAnswer::GoOn : StoreAnswer::Stop;
}

int StoreValueSource::synthUnitsType(int) { return int(kSelPassThrough); }
