#pragma once
// Small helpers shared by the controller's implementation files.
#include <QCoreApplication>
#include <QString>
#include <QThread>

#include "platform/Strings.h"

namespace ControllerText {

// The user-visible text of a string-table key.
inline QString keyText(const char* key)
{
    return Strings::get(QString::fromUtf8(key));
}

inline bool onMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace ControllerText
