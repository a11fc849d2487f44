#pragma once
// What a custom graph view needs of the window that owns it: the graph's
// name, the series menu tables that turn a row into a DataSelector and a
// title, and where the data come from. Both copies of a graph (the window's
// view and the web copy) share one owner. Tests give their own.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CustomGraphSource;

class CustomGraphOwner
{
public:
    virtual ~CustomGraphOwner() = default;
    virtual QString name() const = 0;
    // The DataSelector and the title of each series menu row, row 0 first
    // (the three menus' runs one after another).
    virtual const std::vector<int64_t>& rtMenuSelectors() const = 0;
    virtual const QStringList& rtMenuSelectorStrings() const = 0;
    // The data the plotters read; null draws no data.
    virtual CustomGraphSource* graphSource() const = 0;
    // The on-screen view's live resize has ended.
    virtual void endResize() {}
};
