#pragma once
// The "discovery" domain: what this installation has (channels, custom graphs,
// custom text windows, alert rules, the channel of a type, system data), each
// answered as a fragment of an XML property list built in memory.
#include <QHash>
#include <QVariant>

#include "remote/RemoteQueryProcessor.h"

class DiscoveryProcessor : public RemoteQueryProcessor
{
public:
    DiscoveryProcessor();
    static DiscoveryProcessor& sharedInstance();

    OptionalText processQuery(RemoteController& controller, const QString& command, const OptionalText& p1,
                              const OptionalText& p2, const OptionalText& p3, int& error) override;

    // The part from the first "<array>" through the first "</array>"
    // (removePlistStuff), or from the first "<dict>" through the first
    // "</dict>" (removePlistStuffDict); "" when there is none.
    static QString removePlistStuff(const QString& text);
    static QString removePlistStuffDict(const QString& text);

    // The basic type of a channel whose quantity has this DataSelector.
    int basicType(int selector) const;

private:
    // A list serialised and cut down; "<array/>" when empty, none on failure.
    static OptionalText serialiseList(const QVariantList& list);

    QHash<int, int> baseTypeMap;
};
