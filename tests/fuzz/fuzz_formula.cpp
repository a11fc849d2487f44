// The synthetic channels' formula evaluator, with a query service that
// answers every STAT$ query from the query's own text.
#include "synthetic/FormulaEvaluator.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    FormulaEvaluator evaluator([](const QString& query) {
        FormulaEvaluator::QueryAnswer a;
        a.ok = query.size() % 3 != 0;
        a.value = double(query.size()) / 7.0;
        a.text = query.left(20);
        return a;
    });
    evaluator.run(source);
    return 0;
}
