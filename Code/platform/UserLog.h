#pragma once
#include <QString>

#include <functional>

// The user log as every room sees it. The controller's log window installs
// itself as the sink; until it does (and in programs without it) entries go
// to the diagnostics log only.
//
// post() and postNoSpeech() are safe on any thread and never wait: the sink
// hands the entry to the main thread.
namespace UserLog {

using Sink = std::function<void(const QString& text, bool noSpeech)>;

// Installs the sink (null removes it). Called once at start by the log.
void setSink(Sink sink);

void post(const QString& text);
// Never spoken, whatever the speech settings.
void postNoSpeech(const QString& text);

} // namespace UserLog
