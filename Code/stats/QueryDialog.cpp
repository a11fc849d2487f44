/*
 * Turns the chosen tab, quantity and two dates into a StatsQuery and shows the host's answer as
 * text. Dates travel as text: a period choice or a typed entry ends up in readDate(), which parses
 * it, rewrites the field and asks the host for the sample index. find() reads both fields again
 * through convertDialogToQuery() and checks their order before it asks the host. Sample indexes
 * grow into the past, with 0 as the newest, so the From index has to be the larger one.
 */
#include "stats/QueryDialog.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/NumberFormat.h"
#include "platform/Strings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The position in this list is the item number that selectorOfItem() translates, so a change here
// needs one there.
const char* const kQuantities[] = {"Temperature", "Dew Point", "Pressure", "Wind Speed", "Rain Rate",
                                   "Wind Direction"};
// The first four match kPeriodStart in the header by position; dateMenuAction() treats item 4 as
// the one that opens the date fields.
const char* const kPeriods[] = {"Last 24 hours", "Last 7 days", "Last 30 days", "Last 365 days", "Dates below"};

QDateTime nowDate() { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(Clock::current().now() * 1000.0))); }

QComboBox* quantityMenu(QWidget* parent)
{
    auto* menu = new QComboBox(parent);
    for (const char* q : kQuantities)
        menu->addItem(Strings::get(QString::fromLatin1(q)));
    return menu;
}

// Builds one tab: a label beside its menu, or the label alone when `menu` is null, as for the rain
// total, which has no quantity to choose.
QWidget* tabPage(QWidget* parent, QComboBox* menu, const QString& label)
{
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    if (menu)
        form->addRow(label, menu);
    else
        form->addRow(new QLabel(label, page));
    return page;
}

} // namespace

// Gives text such as "14:05 03/09/24", which parseDate() must be able to read back because the
// fields are parsed again on every query. Seconds are dropped, so a date that passes through a
// field is cut to the minute.
QString QueryDialog::dateText(const QDateTime& date)
{
    return NumberFormat::strftimeC(QStringLiteral("%H:%M %x"), date.toLocalTime());
}

// Tries the words first, then the fields' own form, then the written forms; the first that fits
// wins. Whitespace is collapsed beforehand, and empty text or text over 100 characters gives an
// invalid date.
QDateTime QueryDialog::parseDate(const QString& input)
{
    const QString text = input.simplified();
    if (text.isEmpty() || text.size() > 100)
        return QDateTime();
    const QString lower = text.toLower();
    if (lower == QLatin1String("now") || lower == QLatin1String("today"))
        return nowDate();
    if (lower == QLatin1String("yesterday"))
        return nowDate().addDays(-1);
    // The fields' own form: "HH:mm MM/dd/yy" (a two-digit year is read in
    // the century that puts it no later than next year).
    static const QRegularExpression own(
        QStringLiteral("^(\\d{1,2}):(\\d{2})\\s+(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    const auto m = own.match(text);
    if (m.hasMatch()) {
        int year = m.captured(5).toInt();
        if (m.captured(5).size() == 2) {
            // In 2025 the limit is 2026: "26" stays 2026, while "27" becomes 2027, passes the
            // limit and is read as 1927.
            const int nextYear = nowDate().toLocalTime().date().year() + 1;
            year += 2000;
            if (year > nextYear)
                year -= 100;
        }
        const QDate d(year, m.captured(3).toInt(), m.captured(4).toInt());
        const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
        // Text in this form with impossible numbers, such as "25:00 01/02/24", is rejected here
        // without trying the other forms.
        if (!d.isValid() || !t.isValid())
            return QDateTime();
        return QDateTime(d, t);
    }
    static const char* const kForms[] = {
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm", "yyyy-MM-dd",
        "d MMM yyyy HH:mm",    "d MMM yyyy",       "HH:mm dd-MMM-yyyy",   "d MMMM yyyy HH:mm", "d MMMM yyyy",
        "MMM d yyyy HH:mm",    "MMM d yyyy",       "MM/dd/yyyy HH:mm",    "MM/dd/yyyy",
    };
    // The C locale fixes English month names whatever the user's language is. Forms without a time
    // give midnight at the start of that day.
    const QLocale c = QLocale::c();
    for (const char* f : kForms) {
        const QDateTime d = c.toDateTime(text, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return QDateTime();
}

// The selectors follow the menu with gaps: Pressure, item 2, is 4 and Rain Rate, item 4, is 7. The
// default covers Wind Direction, item 5, which gives 6.
int64_t QueryDialog::selectorOfItem(int item)
{
    switch (item) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 5;
    case 4: return 7;
    default: return item + 1;
    }
}

QDateTime QueryDialogHost::dateFromIndex(int64_t) const { return nowDate(); }

void QueryDialogHost::diagnostics(const QString& text) const { SL_DIAG(text); }

QueryDialog::QueryDialog(const QueryDialogHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("QueryDialog"));
    setWindowTitle(Strings::get(QStringLiteral("Statistics Query")));
    m_tabs = new QTabWidget(this);
    m_maximumMenu = quantityMenu(this);
    m_minimumMenu = quantityMenu(this);
    m_averageMenu = quantityMenu(this);
    m_tabs->addTab(tabPage(m_tabs, m_maximumMenu, Strings::get(QStringLiteral("Highest of:"))),
                   Strings::get(QStringLiteral("Highest")));
    m_tabs->addTab(tabPage(m_tabs, m_minimumMenu, Strings::get(QStringLiteral("Lowest of:"))),
                   Strings::get(QStringLiteral("Lowest")));
    m_tabs->addTab(tabPage(m_tabs, m_averageMenu, Strings::get(QStringLiteral("Average of:"))),
                   Strings::get(QStringLiteral("Average")));
    m_tabs->addTab(tabPage(m_tabs, nullptr, Strings::get(QStringLiteral("Total rain"))),
                   Strings::get(QStringLiteral("Total")));

    m_dateMenu = new QComboBox(this);
    for (const char* p : kPeriods)
        m_dateMenu->addItem(Strings::get(QString::fromLatin1(p)));
    m_fromDate = new QLineEdit(this);
    m_toDate = new QLineEdit(this);
    auto* dates = new QFormLayout;
    dates->addRow(Strings::get(QStringLiteral("Period:")), m_dateMenu);
    dates->addRow(Strings::get(QStringLiteral("From:")), m_fromDate);
    dates->addRow(Strings::get(QStringLiteral("To:")), m_toDate);

    m_results = new QTextEdit(this);
    m_results->setReadOnly(true);
    m_results->setMinimumHeight(70);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* findButton = buttons->addButton(Strings::get(QStringLiteral("Find")), QDialogButtonBox::ActionRole);
    QPushButton* cancelButton = buttons->addButton(Strings::get(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    findButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(dates);
    layout->addWidget(m_results, 1);
    layout->addWidget(buttons);

    resize(480, 420);
    connect(findButton, &QPushButton::clicked, this, [this] { find(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    // `activated` fires only on a user's choice, not on setCurrentIndex(), so the start state is
    // set by awakeFromNib(). That call comes last because it needs the fields and already queries
    // the host.
    connect(m_dateMenu, &QComboBox::activated, this, [this](int item) { dateMenuAction(item); });
    awakeFromNib();
}

void QueryDialog::awakeFromNib()
{
    qSetDateFromindex(0, false);
    qSetDateFromindex(kPeriodStart[0], true);
    m_dateMenu->setCurrentIndex(0);
    m_fromDate->setEnabled(false);
    m_toDate->setEnabled(false);
}

void QueryDialog::doQuery(QWidget* window)
{
    // setParent() hides the widget and resets its window flags, hence the flags passed along and
    // the show() below. A null `window` keeps the present parent.
    if (window && parentWidget() != window)
        setParent(window, windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    show();
    raise();
}

void QueryDialog::cancel() { hide(); }

void QueryDialog::dateMenuAction(int item)
{
    if (item >= 0 && item <= 3) {
        m_fromDate->setEnabled(false);
        m_toDate->setEnabled(false);
        qSetDateFromindex(0, false);
        qSetDateFromindex(kPeriodStart[item], true);
    } else if (item >= 4) {
        // The dates of the last period stay in the fields as a starting point for editing.
        m_fromDate->setEnabled(true);
        m_toDate->setEnabled(true);
    } else {
        const QString text = QStringLiteral("Error in QueryDialog:dateMenuAction - hit default");
        m_host.diagnostics(text);
    }
}

// Goes through the field text instead of storing `index` itself, so the kept index is the host's
// answer for the date cut to the minute and can differ from the one passed in.
void QueryDialog::qSetDateFromindex(int64_t index, bool fromDate)
{
    const QDateTime date = m_host.dateFromIndex(index);
    if (fromDate)
        qSetFromDate(dateText(date));
    else
        qSetToDate(dateText(date));
}

// Keeps the field, the shown string and the index in step for one end of the range. Unreadable
// text counts as now, and the field is rewritten so that the user sees which date was used.
QDateTime QueryDialog::readDate(const QString& text, QLineEdit* field, QString* shown, int64_t* index)
{
    QDateTime date = parseDate(text);
    if (!date.isValid())
        date = nowDate();
    *shown = dateText(date);
    field->setText(*shown);
    *index = m_host.indexFromDate(date);
    return date;
}

void QueryDialog::qSetFromDate(const QString& text) { fromDateQ = readDate(text, m_fromDate, &fromDateStr, &from_index); }

void QueryDialog::qSetToDate(const QString& text) { toDateQ = readDate(text, m_toDate, &toDateStr, &to_index); }

// Typed dates are stored only here, so both fields are read again, and rewritten, before their
// indexes are copied. Tabs 0 to 3 become query types 1 to 4; the last has no menu and uses
// selector 7, the same as Rain Rate.
StatsQuery QueryDialog::convertDialogToQuery()
{
    StatsQuery q;
    q.query_type = m_tabs->currentIndex() + 1;
    switch (q.query_type) {
    case 1: q.data_selector = selectorOfItem(m_maximumMenu->currentIndex()); break;
    case 2: q.data_selector = selectorOfItem(m_minimumMenu->currentIndex()); break;
    case 3: q.data_selector = selectorOfItem(m_averageMenu->currentIndex()); break;
    default: q.data_selector = 7; break;
    }
    q.location = 0;
    qSetFromDate(m_fromDate->text());
    q.older_index = from_index;
    qSetToDate(m_toDate->text());
    q.newer_index = to_index;
    return q;
}

void QueryDialog::find()
{
    const StatsQuery q = convertDialogToQuery();
    QString text;
    // For the last 24 hours the indexes are about 1440 and 0, which passes. Equal indexes fail
    // too, so two dates that fall on the same sample give the date order message.
    if (q.older_index > q.newer_index)
        text = m_host.answer(q);
    else
        text = Strings::get(QStringLiteral("Invalid query (date order)."));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(12);
    m_results->document()->setDefaultFont(font);
    m_results->setPlainText(text);
}
