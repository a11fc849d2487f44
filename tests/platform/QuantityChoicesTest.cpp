#include <gtest/gtest.h>

#include "platform/QuantityChoices.h"

namespace {

QVector<ChannelType> typesOf(const QVector<QuantityChoice>& rows)
{
    QVector<ChannelType> out;
    for (const QuantityChoice& q : rows)
        out.append(q.type);
    return out;
}

const QuantityChoice* rowOf(const QVector<QuantityChoice>& rows, ChannelType type)
{
    for (const QuantityChoice& q : rows)
        if (q.type == type)
            return &q;
    return nullptr;
}

} // namespace

TEST(QuantityChoices, RowsStandForTheFirstChannelOfEachTypeAndDerivedQuantitiesFillIn)
{
    // The station: outside temperature twice, daily rain, cloud base, and
    // synthetic channel 3.
    const QVector<QuantityChoice> rows = QuantityChoices::rows({1, 10, 1, 500, 505});
    const QVector<ChannelType> head = typesOf(rows).mid(0, 17);
    EXPECT_EQ(head, (QVector<ChannelType>{1, 2, 3, 501, 4, 5, 17, 7, 8, 12, 14, 13, 23, 24, 9, 10, 500}));
    const struct
    {
        ChannelType type;
        qint64 channel;
        const char* fallback;
    } cases[] = {
        {1, 0, ""},             // the first of two
        {2, -1, ""},            // missing, no stand-in
        {501, -1, "Heat Index"},
        {10, 1, ""},            // present: no stand-in
        {500, 3, ""},
        {505, 4, ""},
        {503, -1, ""},
    };
    for (const auto& c : cases) {
        const QuantityChoice* q = rowOf(rows, c.type);
        ASSERT_NE(q, nullptr) << c.type;
        EXPECT_EQ(q->channel, c.channel) << c.type;
        EXPECT_EQ(q->fallback, QString::fromLatin1(c.fallback)) << c.type;
    }
    EXPECT_EQ(typesOf(rows).mid(rows.size() - 5), (QVector<ChannelType>{503, 504, 505, 506, 507}));

    // Without daily rain or cloud base channels their stand-ins appear, and
    // a synthetic channel's own menu leaves that channel out.
    const QVector<QuantityChoice> bare = QuantityChoices::rows({1}, 2);
    EXPECT_EQ(rowOf(bare, 10)->fallback, QStringLiteral("Rain/day"));
    EXPECT_EQ(rowOf(bare, 500)->fallback, QStringLiteral("Cloud Base"));
    EXPECT_EQ(typesOf(bare).mid(bare.size() - 4), (QVector<ChannelType>{503, 504, 506, 507}));
}
