#include "stats/StatsReportText.h"

#include "platform/Defaults.h"
#include "platform/NumberFormat.h"
#include "platform/Strings.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QLocale>
#include <QPaintDevice>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace {

// Report fonts below this size (or a setting that is not a number) would make
// the report unreadable; above the upper bound the window is useless.
constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 72;
constexpr int kDefaultFontSize = 10;

QLocale userLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString padded(QString s, int width, bool left)
{
    if (width > s.size())
        s = left ? s.leftJustified(width) : s.rightJustified(width);
    return s;
}

} // namespace

StatsReportText::StatsReportText(QTextDocument* document, Numbers numbers) : m_document(document), m_numbers(numbers)
{
    m_body.setFont(bodyFont(false));
}

StatsReportText::~StatsReportText() { flush(); }

QFont StatsReportText::bodyFont(bool doingPdf)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    int size = kDefaultFontSize;
    if (doingPdf) {
        size = 9;
    } else {
        const qint64 wanted = Defaults::sharedInstance().integerForKey(QStringLiteral("statsFontSize"));
        if (wanted > 0)
            size = int(std::clamp<qint64>(wanted, kMinFontSize, kMaxFontSize));
    }
    font.setPointSize(size);
    return font;
}

QFont StatsReportText::headingFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(14);
    return font;
}

void StatsReportText::setBodyFont(const QFont& font)
{
    flush();
    m_body = QTextCharFormat();
    m_body.setFont(font);
}

void StatsReportText::append(const QString& text)
{
    m_plain += text;
    if (m_document)
        m_pending += text;
}

void StatsReportText::appendLiteral(const QString& literal) { append(Strings::get(literal)); }

void StatsReportText::appendFormat(const QString& format, const QVariantList& args)
{
    append(fill(format, args, m_numbers));
}

void StatsReportText::appendHeading(const QString& text)
{
    flush();
    m_plain += text;
    if (!m_document)
        return;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat heading;
    heading.setFont(headingFont());
    cursor.insertText(text, heading);
}

void StatsReportText::flush()
{
    if (!m_document || m_pending.isEmpty())
        return;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    // One insertion for the whole body: every piece has the same attributes.
    cursor.insertText(m_pending, m_body);
    m_pending.clear();
}

void StatsReportText::setRightTabStops(const QList<double>& points)
{
    flush();
    if (!m_document)
        return;
    // Tab positions are in the layout's units: pixels of its paint device
    // (96 per inch without one). The layout is not made here: a document
    // that nobody has shown yet is laid out once, when it is shown.
    double dpi = 96.0;
    if (auto* layout = m_document->findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly))
        if (QPaintDevice* device = layout->paintDevice())
            dpi = device->logicalDpiX();
    QList<QTextOption::Tab> tabs;
    tabs.reserve(points.size());
    for (double p : points)
        tabs.append(QTextOption::Tab(p * dpi / 72.0, QTextOption::RightTab));
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setTabPositions(tabs);
    cursor.mergeBlockFormat(block);
    cursor.endEditBlock();
}

// ------------------------------------------------------------------ numbers

QString StatsReportText::emptyValueText() { return Strings::get(QStringLiteral("-")); }

bool StatsReportText::isAbsent(double value) { return !std::isfinite(value) || value <= -9999.5; }

QString StatsReportText::number(double value, int decimals, Numbers numbers)
{
    if (isAbsent(value))
        return emptyValueText();
    decimals = std::clamp(decimals, 0, 20);
    // One rounding for both forms: the window's text is the locale-free text
    // with the locale's decimal separator and minus sign.
    QString text = NumberFormat::formatFixed(value, decimals);
    if (numbers == Numbers::C)
        return text;
    const QLocale locale;
    if (text.startsWith(QLatin1Char('-')))
        text.replace(0, 1, locale.negativeSign());
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.replace(point, 1, locale.decimalPoint());
    return text;
}

QString StatsReportText::fill(const QString& format, const QVariantList& args, Numbers numbers)
{
    QString text = Strings::get(format);
    if (text != format && !Strings::placeholdersMatch(text, format))
        text = format;
    QString out;
    out.reserve(text.size() + 8 * args.size());
    int next = 0;
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) { return k < n ? text.at(k).toLatin1() : '\0'; };
    qsizetype i = 0;
    while (i < n) {
        const qsizetype pct = text.indexOf(QLatin1Char('%'), i);
        if (pct < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, pct - i);
        qsizetype j = pct + 1;
        if (at(j) == '%') {
            out += QLatin1Char('%');
            i = j + 1;
            continue;
        }
        // n$ position
        int argument = -1;
        {
            qsizetype k = j;
            int position = 0;
            while (at(k) >= '0' && at(k) <= '9' && position < 1000)
                position = position * 10 + (at(k++) - '0');
            if (k > j && at(k) == '$' && position > 0) {
                argument = position - 1;
                j = k + 1;
            }
        }
        bool left = false, zero = false;
        while (at(j) && QByteArrayView("-+ 0#'").contains(at(j))) {
            left = left || at(j) == '-';
            zero = zero || at(j) == '0';
            ++j;
        }
        int width = 0;
        while (at(j) >= '0' && at(j) <= '9' && width < 1000)
            width = width * 10 + (at(j++) - '0');
        int precision = -1;
        if (at(j) == '.') {
            ++j;
            precision = 0;
            while (at(j) >= '0' && at(j) <= '9' && precision < 100)
                precision = precision * 10 + (at(j++) - '0');
        }
        while (at(j) && QByteArrayView("hlqLzjt").contains(at(j)))
            ++j;
        const char conversion = at(j);
        if (!QByteArrayView("@sdiufFeEgG").contains(conversion) || conversion == '\0') {
            // Not a placeholder: the text stays as it is.
            out += QLatin1Char('%');
            i = pct + 1;
            continue;
        }
        if (argument < 0)
            argument = next++;
        const QVariant value = argument < args.size() ? args.at(argument) : QVariant();
        QString cell;
        switch (conversion) {
        case '@':
        case 's':
            cell = value.toString();
            if (precision >= 0)
                cell.truncate(precision);
            break;
        case 'd':
        case 'i':
        case 'u': {
            const double v = value.toDouble();
            cell = isAbsent(v) ? emptyValueText()
                               : (numbers == Numbers::C ? NumberFormat::formatInteger(value.toLongLong())
                                                        : userLocale().toString(value.toLongLong()));
            break;
        }
        default:
            cell = number(value.toDouble(), precision < 0 ? 6 : precision, numbers);
            break;
        }
        // "%02d": numbers are padded with zeros after their sign.
        const bool numeric = conversion != '@' && conversion != 's';
        if (zero && !left && numeric && width > cell.size() && cell != emptyValueText()) {
            const qsizetype sign = cell.startsWith(QLatin1Char('-')) || cell.startsWith(QLatin1Char('+')) ? 1 : 0;
            cell.insert(sign, QString(width - cell.size(), QLatin1Char('0')));
        }
        out += padded(cell, width, left);
        i = j + 1;
    }
    return out;
}
