#include "stats/StatsReportText.h"

#include "platform/NumberFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QFontDatabase>
#include <QLocale>
#include <QPaintDevice>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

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
        const qint64 wanted = Settings::statsFontSize.get();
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
    if (!text.isEmpty())
        m_afterHeading = !text.endsWith(QLatin1Char('\n'));
}

void StatsReportText::flush()
{
    if (!m_document || m_pending.isEmpty())
        return;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    // A heading is a line of its own: the body never runs on after it.
    if (m_afterHeading && !m_pending.startsWith(QLatin1Char('\n')))
        cursor.insertBlock(cursor.blockFormat(), m_body);
    m_afterHeading = false;
    // One insertion for the whole body: every piece has the same attributes.
    cursor.insertText(m_pending, m_body);
    m_pending.clear();
}

namespace {

// Tab positions are in pixels of the screen's resolution; the layout scales
// them to its paint device.
double tabUnitsPerInch()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::round(screen->logicalDotsPerInchY());
    return 96.0;
}

// The right-aligned stops of a table, each at least where the caller put it,
// moved on where the measured text needs room. The layout puts a line's first
// cell at its start and every further cell right-aligned on the first stop
// beyond the text so far (a label wider than the first stop thus takes the
// first two columns). A stop is moved on until every cell that lands on it
// ends there with at least a space after the text before it. Widths and stops
// are in tab units.
QList<double> fittedStops(const QList<double>& wanted, const std::vector<std::vector<double>>& rows,
                          const std::vector<double>& gaps)
{
    struct Line
    {
        size_t next = 1;      // the cell waiting for a stop
        double x = 0;         // where the text so far ends, blanks included
        double textEnd = 0;   // where its last visible cell ends
    };
    std::vector<Line> lines(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        lines[r].x = lines[r].textEnd = rows[r].empty() ? 0.0 : rows[r][0];
    QList<double> stops;
    stops.reserve(wanted.size());
    for (const double w0 : wanted) {
        double stop = std::max(w0, stops.isEmpty() ? 0.0 : stops.last() + 1.0);
        // Moving the stop on can bring more lines onto it: repeat until none.
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t r = 0; r < rows.size(); ++r) {
                const Line& l = lines[r];
                if (l.next >= rows[r].size() || l.x >= stop)
                    continue;
                const double w = rows[r][l.next];
                if (w > 0 && l.textEnd + gaps[r] + w > stop) {
                    stop = l.textEnd + gaps[r] + w;
                    moved = true;
                }
            }
        }
        stops.append(stop);
        for (size_t r = 0; r < rows.size(); ++r) {
            Line& l = lines[r];
            if (l.next >= rows[r].size() || l.x >= stop)
                continue;
            const double w = rows[r][l.next++];
            l.x = std::max(stop - w, l.x) + w;
            if (w > 0)
                l.textEnd = l.x;
        }
    }
    return stops;
}

} // namespace

void StatsReportText::setRightTabStops(const QList<double>& points)
{
    flush();
    if (!m_document)
        return;
    // Widths are measured on the layout's paint device when it has one; the
    // layout is not made here: a document that nobody has shown yet is laid
    // out once, when it is shown.
    const double unitsPerInch = tabUnitsPerInch();
    QPaintDevice* device = nullptr;
    if (auto* layout = m_document->findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly))
        device = layout->paintDevice();
    const double unitsPerPixel = device ? unitsPerInch / device->logicalDpiX() : 1.0;

    // The measured cells of every line that has a tab.
    std::vector<std::vector<double>> rows;
    std::vector<double> gaps;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.contains(QLatin1Char('\t')))
            continue;
        const QFont font = block.begin().atEnd() ? QFont() : block.begin().fragment().charFormat().font();
        const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
        std::vector<double> cells;
        for (const QStringView cell : QStringView(text).split(QLatin1Char('\t')))
            cells.push_back(metrics.horizontalAdvance(cell.toString()) * unitsPerPixel);
        rows.push_back(std::move(cells));
        gaps.push_back(metrics.horizontalAdvance(QLatin1Char(' ')) * unitsPerPixel);
    }
    QList<double> wanted;
    wanted.reserve(points.size());
    for (double p : points)
        wanted.append(p * unitsPerInch / 72.0);

    QList<QTextOption::Tab> tabs;
    tabs.reserve(points.size());
    for (double position : fittedStops(wanted, rows, gaps))
        tabs.append(QTextOption::Tab(position, QTextOption::RightTab));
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
