#pragma once
#include <QtCore/qglobal.h>

// What makes one test tool differ from another.
struct ToolConfig {
    const char* name;
    qint64 category;
    qint64 interfaceVersion;
    double updatePeriod;   // seconds; 0: no updates
};

extern const ToolConfig kToolConfig;
