#pragma once
// The "webtag" domain: the value of one tag of the web tag language, or of a
// statistics query ("STAT$<query>$"), as the web pages would show it.
#include "remote/RemoteQueryProcessor.h"

class CustomWebTagProcessor : public RemoteQueryProcessor
{
public:
    static CustomWebTagProcessor& sharedInstance();

    // The command is the whole tag ("CT$"), compared exactly.
    OptionalText processQuery(RemoteController& controller, const QString& command, const OptionalText& p1,
                              const OptionalText& p2, const OptionalText& p3, int& error) override;
    // The tag's value; an unknown tag gives "" and -1, a tag without a value
    // none (the connection reports -2).
    OptionalText processTag(RemoteController& controller, const QString& tag, int& error);

    // The tags this domain answers (STAT$ queries aside): those the web tag
    // list marks for it.
    static bool isKnownTag(const QString& tag);
    // "20° 0' 30"S": a packed coordinate setting in degrees, minutes and
    // seconds with its hemisphere.
    static QString coordinateText(double packed, bool latitude);
    // "V3.30, Build 255 (64 bit)"; `localised` uses the user's decimal point.
    static QString buildText(bool localised);
};
