#pragma once
#include <QString>

// The driver's 63 channels: what each measures (the program's channel type
// code) and its default name.
namespace WLLChannelTable {

constexpr int kNumberOfChannels = 63;
// The user may rename channels 0 to 58; 59 to 62 are the counters.
constexpr int kNumberOfNamedChannels = 59;

// The channel type code, or -1 outside 0..62.
int channelType(int index);
// The default name (untranslated), or a null string outside 0..62.
QString defaultNameKey(int index);

} // namespace WLLChannelTable
