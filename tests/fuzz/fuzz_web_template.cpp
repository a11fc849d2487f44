// The web tag engine over any template text, with a station whose values
// hold tag text themselves, then the entities of the finished page; and the
// argumented-tag search with openers and closers taken from the input.
#include "publishing/HtmlText.h"
#include "publishing/TemplateFolder.h"
#include "publishing/WebPage.h"
#include "publishing/WebTagEngine.h"

#include <cstdint>

namespace {

// A station whose values hold tag text themselves.
class TagTextHost : public WebPagesHost
{
public:
    QString getDataAsString(int n) const override { return QStringLiteral("CT$ %1 NOTE$ STAT$X$").arg(n); }
    QString journalHTML(int) const override { return QStringLiteral("JOURNT$ COUNTEDJOURNT$2$ \u2191"); }
    QString currentWeatherFact() const override { return QStringLiteral("<b>WEATHERFACT$</b>"); }
    int webCamStatus() const override { return 2; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    static const TagTextHost host;
    WebTagEngine engine(host);
    engine.addToUploadList = [](const QString&) {};
    const QString page = engine.expand(text, size % 2 == 0, 1718569955.0);
    const QByteArray out = HtmlText::toAscii(page);
    for (char c : out)
        if (uchar(c) >= 0x80)
            __builtin_trap();

    // Opener and closer from the first bytes, the page from the rest.
    if (text.size() > 4) {
        WebPage argumented(text.mid(4));
        argumented.replaceArgumented(text.mid(0, 2), text.mid(2, 2), [](const QString& argument) -> std::optional<QString> {
            if (argument.size() % 5 == 4)
                return std::nullopt;
            return argument + argument;
        });
        if (argumented.length() > WebPage::kMaxChars)
            __builtin_trap();
    }
    TemplateFolder::isTextTemplate(text);
    return 0;
}
