#pragma once
#include <QString>
#include <QStringList>

#include <atomic>

#include "platform/Strings.h"

// The program's console print routine. Every part of the program prints to the
// console through SLConsoleLog, which writes one line to standard error with
// the time, the program name and its process and thread ids, when
// verbose_flag or verbose_force_flag is set. verbose_flag is set from the
// start and nothing clears it, so console output is always on.
extern std::atomic_bool verbose_flag;
extern std::atomic_bool verbose_force_flag;

// Writes `text` as one console line (a line end is added when missing).
void SLConsoleLogText(const QString& text);

// printf-style with the placeholders of the string table (%@, %d, %ld, %f,
// %.1f ...); safe on any thread.
template <typename... Args>
void SLConsoleLog(const QString& format, const Args&... args)
{
    if (!verbose_flag.load(std::memory_order_relaxed) && !verbose_force_flag.load(std::memory_order_relaxed))
        return;
    SLConsoleLogText(Strings::fill(format, QVariantList{Strings::detail::toArg(args)...}));
}

// Sets verbose_force_flag when "--verbose" is among `arguments` or Shift is
// held at this moment, and then prints "(Shift key forcing verbose logging)".
// Called once at start-up; returns the flag.
bool CheckForceVerbose(const QStringList& arguments);
