#include "platform/Diagnostics.h"

#include <spdlog/spdlog.h>

#include <QMutex>

// Minimal form; the sink set-up lives in DiagnosticsSetup.cpp.
namespace Diagnostics {

void write(const char* file, int line, const char* function, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    spdlog::default_logger_raw()->log(spdlog::source_loc{file, line, function},
                                      spdlog::level::debug, "{}",
                                      std::string_view(utf8.constData(), size_t(utf8.size())));
}

void flush()
{
    spdlog::default_logger_raw()->flush();
}

} // namespace Diagnostics
