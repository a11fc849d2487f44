/*
 * Lets the user edit the reminder's text, day and period, and turns them into the file and the two
 * settings that MaintenanceRun works from. showDetails calls fill, which loads the widgets, and
 * then opens the dialog without blocking. The result comes back through the two button handlers:
 * OK writes text, date and period, while Cancel only hides the sheet.
 */
#include "upkeep/PeriodicMaintenancePane.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QSaveFile>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "upkeep/MaintenanceRun.h"

namespace {
// Limits how much of the schedule file or of the default text is read into the editor: 1,048,576
// bytes.
constexpr qint64 kMaxScheduleBytes = 1024 * 1024;
}

PeriodicMaintenancePane::PeriodicMaintenancePane(QWidget* parent)
    : QDialog(parent), m_messageText(new QTextEdit(this)), m_calendar(new QDateEdit(this)), m_timeMenu(new QComboBox(this))
{
    setWindowTitle(Strings::get(QStringLiteral("Maintenance Schedule")));
    // Pasted formatting is dropped, since only plain text is saved.
    m_messageText->setAcceptRichText(false);
    m_calendar->setCalendarPopup(true);
    m_calendar->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    for (const int months : periods()) {
        // The number of months travels as the item's data; fill and OK go by it, so the translated
        // label can change freely.
        m_timeMenu->addItem(months == 1 ? Strings::get(QStringLiteral("Every month"))
                                        : Strings::format(QStringLiteral("Every %i months"), months),
                            months);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PeriodicMaintenancePane::MaintenanceDetailsOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &PeriodicMaintenancePane::MaintenanceDetailsCancel);
    auto* form = new QFormLayout;
    form->addRow(Strings::get(QStringLiteral("Next maintenance:")), m_calendar);
    form->addRow(Strings::get(QStringLiteral("Then:")), m_timeMenu);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageText, 1);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(520, 440);
}

QString PeriodicMaintenancePane::schedulePath()
{
    // Must stay the path that MaintenanceRun::runMaintenance opens, or the edited text would not
    // be the one mailed.
    return Paths::dataFolder() + QStringLiteral("/SL_Maintenance_schedule1.txt");
}

const QList<int>& PeriodicMaintenancePane::periods()
{
    static const QList<int> months{1, 2, 3, 4, 6, 12, 24};
    return months;
}

void PeriodicMaintenancePane::showDetails(QWidget* parent)
{
    // setParent also hides the widget and replaces its flags, so it is called only for a different
    // parent; open() shows the sheet again.
    if (parent && parentWidget() != parent)
        setParent(parent, windowFlags() | Qt::Sheet | Qt::Dialog);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    fill();
    open();
}

void PeriodicMaintenancePane::fill()
{
    const QString stored = Settings::MaintenanceStartDate.get();
    QDateTime start = stored.isEmpty() ? QDateTime() : MaintenanceRun::parseStartDate(stored);
    // No stored date, or one that does not parse, offers today.
    if (!start.isValid())
        start = Clock::current().nowAsDate();
    m_calendar->setDate(start.toLocalTime().date());
    const int index = m_timeMenu->findData(int(Settings::MaintenancePeriod.get()));
    // A stored period that is not in the menu, such as 5, gives index -1 and shows 6 months
    // instead.
    m_timeMenu->setCurrentIndex(index >= 0 ? index : m_timeMenu->findData(6));

    QDir().mkpath(Paths::dataFolder());
    QFile file(schedulePath());
    if (file.open(QIODevice::ReadOnly)) {
        m_messageText->setPlainText(QString::fromUtf8(file.read(kMaxScheduleBytes)));
    } else {
        // Until a schedule has been saved, the packaged HTML fills the editor; OK then stores its
        // characters without the markup.
        QFile fallback(Paths::resource(QStringLiteral("SL_default_maintenance1.html")));
        m_messageText->setHtml(fallback.open(QIODevice::ReadOnly) ? QString::fromUtf8(fallback.read(kMaxScheduleBytes))
                                                                 : QString());
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(12);
    m_messageText->document()->setDefaultFont(font);
}

void PeriodicMaintenancePane::MaintenanceDetailsOK()
{
    QDir().mkpath(Paths::dataFolder());
    // Only the characters are kept; the file is replaced whole.
    QSaveFile file(schedulePath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(m_messageText->toPlainText().toUtf8());
        // The old file stays in place until commit() succeeds.
        file.commit();
    }
    hide();
    setResult(QDialog::Accepted);
    // The chosen day, at the time of day the sheet was confirmed.
    const QDateTime moment(m_calendar->date(), Clock::current().nowAsDate().toLocalTime().time());
    // The local moment is stored in UTC: 2026-03-01 confirmed at 10:15 in a UTC+1 zone becomes
    // "2026-03-01 09:15:00 +0000".
    Settings::MaintenanceStartDate.setStored(MaintenanceRun::formatStartDate(moment));
    Settings::MaintenancePeriod.set(m_timeMenu->currentData().toInt());
}

void PeriodicMaintenancePane::MaintenanceDetailsCancel()
{
    hide();
    setResult(QDialog::Rejected);
}
