/*
 * Turns the choices made in the export window into an ExportSpec and runs it as an ExportJob,
 * either into a file or into the preview. A period code goes through calcPeriod, which sets
 * fromDate_ and toDate_; updateSummary estimates the rows from them and decides whether the
 * buttons work. previewAction and exportTo replace m_job and call setRunning(true); showPreview
 * and finishExport call setRunning(false) when the job reports back. doing_export has to be set
 * before makeSpec, which copies it into the spec.
 */
#include "datatools/DataExport.h"

#include "datatools/ExportJob.h"
#include "datatools/ScheduledExport.h"

#include <QCoreApplication>
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"
#include "store/MinuteSample.h"
#include "store/SkyloomDataManager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The matrix cells of the period codes 0-9: row, column.
constexpr int kCells[10][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
// Indexed by period code, like kCells. The code is also the button's id in m_matrix and the value
// kept in saved_period, so the order of the two tables must stay in step: code 5, "Last Month",
// sits at row 0, column 1.
const char* const kCellTitles[10] = {"Today",      "Yesterday", "This Week", "Last Week", "This Month",
                                     "Last Month", "This Year", "Last Year", "All Time",  "Between Dates"};
// The code of "Between Dates", the one period read from the date pickers instead of being worked
// out from a keyword.
constexpr int kUser = 9;

QString loc(const char* key) { return Strings::get(QString::fromUtf8(key)); }
Defaults& defaults() { return Defaults::sharedInstance(); }

// The local date and time of the minute at `index`.
QDateTime dateAtIndex(SkyloomDataManager& dm, int64_t index)
{
    return dm.getDateFromIndex(index).toLocalTime();
}

// The clock counts in seconds with a fraction, hence the factor of 1000; what is left below a
// millisecond is cut off.
QDateTime clockNow()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(Clock::current().now() * 1000.0)).toLocalTime();
}
} // namespace

DataExport::DataExport(DataToolsHost& host, QWidget* parent) : QWidget(parent, Qt::Window), m_host(host)
{
    setObjectName(QStringLiteral("DataExport"));
    setWindowTitle(loc("Export Data"));
    auto* tabs = new QTabWidget(this);

    // The export tab.
    auto* exportTab = new QWidget;
    auto* kindBox = new QGroupBox(loc("Export"));
    auto* kindLayout = new QGridLayout(kindBox);
    m_kind = new QButtonGroup(this);
    auto* rawButton = new QRadioButton(loc("Raw data, one row every"));
    auto* hourlyButton = new QRadioButton(loc("Hourly data (maximum, minimum, average)"));
    m_kind->addButton(rawButton, 0);
    m_kind->addButton(hourlyButton, 1);
    m_periodField = new QSpinBox;
    // Zero can be entered. updateSummary then counts no rows and turns both buttons off, and
    // awakeFromNib reads a stored zero as 10.
    m_periodField->setRange(0, 1440);
    m_periodField->setSuffix(QStringLiteral(" ") + loc("minutes"));
    kindLayout->addWidget(rawButton, 0, 0);
    kindLayout->addWidget(m_periodField, 0, 1);
    kindLayout->addWidget(hourlyButton, 1, 0, 1, 2);

    auto* periodBox = new QGroupBox(loc("Period"));
    auto* matrix = new QGridLayout(periodBox);
    m_matrix = new QButtonGroup(this);
    for (int code = 0; code < 10; ++code) {
        auto* b = new QRadioButton(loc(kCellTitles[code]));
        m_matrix->addButton(b, code);
        matrix->addWidget(b, kCells[code][0], kCells[code][1]);
    }
    m_start = new QDateTimeEdit;
    m_end = new QDateTimeEdit;
    for (QDateTimeEdit* e : {m_start, m_end}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        e->setCalendarPopup(true);
    }
    matrix->addWidget(new QLabel(loc("From:")), 5, 0);
    matrix->addWidget(m_start, 5, 1);
    matrix->addWidget(new QLabel(loc("To:")), 6, 0);
    matrix->addWidget(m_end, 6, 1);

    m_tabs = new QCheckBox(loc("Separate fields with tabs"));
    m_summary = new QLabel;
    m_progress = new QProgressBar;
    // The idle bar has the range 0 to 1, because Qt draws a bar with the range 0 to 0 as a moving
    // busy indicator.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_preview = new QPushButton(loc("Preview"));
    m_export = new QPushButton(loc("Export..."));
    m_cancel = new QPushButton(loc("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_preview);
    buttons->addWidget(m_export);

    auto* exportLayout = new QVBoxLayout(exportTab);
    exportLayout->addWidget(kindBox);
    exportLayout->addWidget(periodBox);
    exportLayout->addWidget(m_tabs);
    exportLayout->addWidget(m_summary);
    exportLayout->addWidget(m_progress);
    exportLayout->addLayout(buttons);
    tabs->addTab(exportTab, loc("Export"));

    // The daily export tab.
    auto* dailyTab = new QWidget;
    auto* dailyLayout = new QVBoxLayout(dailyTab);
    m_dailyRaw = new QCheckBox(loc("Export yesterday's raw data every day"));
    m_dailyHourly = new QCheckBox(loc("Export yesterday's hourly data every day"));
    dailyLayout->addWidget(new QLabel(loc("Daily exports are written to the exports folder.")));
    dailyLayout->addWidget(m_dailyRaw);
    dailyLayout->addWidget(m_dailyHourly);
    dailyLayout->addStretch();
    tabs->addTab(dailyTab, loc("Daily Export"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    // The preview window.
    m_previewWindow = new QWidget(this, Qt::Window);
    m_previewWindow->setObjectName(QStringLiteral("DataExportPreview"));
    m_previewWindow->setWindowTitle(loc("Export Preview"));
    m_previewText = new QPlainTextEdit;
    m_previewText->setReadOnly(true);
    m_previewText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_previewNote = new QLabel;
    auto* previewLayout = new QVBoxLayout(m_previewWindow);
    previewLayout->addWidget(m_previewNote);
    previewLayout->addWidget(m_previewText);
    m_previewWindow->resize(720, 480);

    // idClicked comes from clicks, not from setChecked, so the code may check a button of either
    // group without running its action.
    connect(m_kind, &QButtonGroup::idClicked, this, &DataExport::myExportTypeAction);
    connect(m_periodField, &QSpinBox::valueChanged, this, [this] { periodAction(); });
    connect(m_matrix, &QButtonGroup::idClicked, this, &DataExport::periodMatrixAction);
    connect(m_start, &QDateTimeEdit::editingFinished, this, &DataExport::myDatePickerAction);
    connect(m_end, &QDateTimeEdit::editingFinished, this, &DataExport::myDatePickerAction);
    connect(m_tabs, &QCheckBox::toggled, this, &DataExport::useTabsAction);
    connect(m_dailyRaw, &QCheckBox::toggled, this, &DataExport::scheduledExportTypeAction);
    connect(m_dailyHourly, &QCheckBox::toggled, this, &DataExport::scheduledExportTypeAction);
    connect(m_preview, &QPushButton::clicked, this, &DataExport::previewAction);
    connect(m_export, &QPushButton::clicked, this, &DataExport::exportAction);
    connect(m_cancel, &QPushButton::clicked, this, &DataExport::cancelAction);

    awakeFromNib();
}

DataExport::~DataExport() = default;

// Asked of the host at each use and not kept, so a store that turns up after the window was made
// is found.
SkyloomDataManager* DataExport::store() const { return m_host.store(); }

// Loads the stored settings into the controls and starts with raw data for today. It runs at the
// end of the constructor, as it needs every control to exist.
void DataExport::awakeFromNib()
{
    const qint64 p = Settings::exportRawDataPeriod.get();
    // Brought into the range of the field: 0 or less becomes 10, and 5000 becomes 1440.
    m_period = p <= 0 ? 10 : int(std::min<qint64>(p, 1440));
    // The actions are already connected, so each change below would write settings back. Checking
    // the raw box, for one, would store both daily settings while the hourly box had not been
    // loaded yet, and its stored value would be lost.
    const QSignalBlocker b1(m_periodField), b2(m_tabs), b3(m_dailyRaw), b4(m_dailyHourly);
    m_periodField->setValue(m_period);
    m_kind->button(0)->setChecked(true);
    export_raw_data = true;
    m_periodField->setEnabled(true);
    const QDateTime now = clockNow();
    m_start->setMaximumDateTime(now);
    m_end->setMaximumDateTime(now);
    m_dailyRaw->setChecked(Settings::exportDailyRDCB.get());
    m_dailyHourly->setChecked(Settings::exportDailyHDCB.get());
    m_tabs->setChecked(Settings::exportUseTabs.get());
    m_matrix->button(0)->setChecked(true);
    calcPeriod(0);
    // Also sets the button texts and runs updateSummary, which calcPeriod leaves out when there is
    // no store.
    setRunning(false);
    m_host.manageScheduledExport();
}

void DataExport::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored, and leaves the period alone.
    if (event->spontaneous())
        return;
    // A period of keywords is computed again; dates the user chose stay.
    if (saved_period == kUser) {
        // Only the limit of the pickers moves on to the present; their dates are not touched.
        const QDateTime now = clockNow();
        m_start->setMaximumDateTime(now);
        m_end->setMaximumDateTime(now);
    } else {
        periodMatrixAction(saved_period);
    }
}

void DataExport::myExportTypeAction(int row)
{
    export_raw_data = row == 0;
    m_periodField->setEnabled(export_raw_data);
    updateSummary();
}

// Takes the field's number into m_period and the settings. Besides following the field, it is the
// first step of previewAction and exportAction, so that a job uses the number shown.
void DataExport::periodAction()
{
    m_period = m_periodField->value();
    Settings::exportRawDataPeriod.set(m_period);
    updateSummary();
}

void DataExport::useTabsAction() { Settings::exportUseTabs.set(m_tabs->isChecked()); }

void DataExport::scheduledExportTypeAction()
{
    // Both values are written in one call, whichever box was toggled.
    defaults().setObjects({{Settings::exportDailyRDCB.key(), m_dailyRaw->isChecked()},
                           {Settings::exportDailyHDCB.key(), m_dailyHourly->isChecked()}});
}

// Runs for a click and also from showEvent, which is why it checks the button itself. The limits
// move first: calcPeriod writes the new range into the pickers, and a picker cuts a date off at
// its maximum.
void DataExport::periodMatrixAction(int code)
{
    const QDateTime now = clockNow();
    m_start->setMaximumDateTime(now);
    m_end->setMaximumDateTime(now);
    if (QAbstractButton* b = m_matrix->button(code))
        b->setChecked(true);
    calcPeriod(code);
}

// Any edit of a picker switches to "Between Dates" and widens the range to whole days. The start
// goes to 00:00:01 and an end on an earlier day to 23:58; an end of today keeps its time, since
// the day is not over.
void DataExport::myDatePickerAction()
{
    m_matrix->button(kUser)->setChecked(true);
    const QSignalBlocker b1(m_start), b2(m_end);
    m_start->setDateTime(QDateTime(m_start->date(), QTime(0, 0, 1)));
    if (m_end->date() != clockNow().date())
        m_end->setDateTime(QDateTime(m_end->date(), QTime(23, 58, 0)));
    calcPeriod(kUser);
}

// Works out the range for a code and keeps it as dates and texts. Without a store only the code is
// remembered, and the dates stay as they were; dates never set are invalid, which updateSummary
// counts as no rows.
void DataExport::calcPeriod(int code)
{
    saved_period = code;
    SkyloomDataManager* dm = store();
    if (!dm)
        return;
    ExportPeriods::Range r;
    if (code == kUser)
        r = ExportPeriods::userRange(*dm, m_start->dateTime(), m_end->dateTime());
    else
        ExportPeriods::populateQueryTimes(ExportPeriods::keyword(code), *dm, &r);
    fromDate_ = dateAtIndex(*dm, r.older);
    toDate_ = dateAtIndex(*dm, r.newer);
    // Dates of file names: a form without "/".
    fromDateStr = fromDate_.toString(QStringLiteral("HH:mm yyyy-MM-dd"));
    toDateStr = toDate_.toString(QStringLiteral("HH:mm yyyy-MM-dd"));
    fromDateStrH = fromDate_.toString(QStringLiteral("yyyy-MM-dd"));
    toDateStrH = toDate_.toString(QStringLiteral("yyyy-MM-dd"));
    // A keyword's range is shown in the pickers. Dates chosen by the user were the input, so they
    // are not overwritten with the result.
    if (code != kUser) {
        const QSignalBlocker b1(m_start), b2(m_end);
        m_start->setDateTime(fromDate_);
        m_end->setDateTime(toDate_);
    }
    updateSummary();
}

bool DataExport::buttonsEnabled() const { return m_export->isEnabled() && m_preview->isEnabled(); }

// Estimates the rows and sets the buttons by them. A range of 1440 minutes gives 144 rows at a
// period of 10, or 24 hourly rows. A range shorter than one step gives 0 and disables both
// buttons, as does a running job.
void DataExport::updateSummary()
{
    const qint64 minutes = fromDate_.isValid() && toDate_.isValid() ? fromDate_.secsTo(toDate_) / 60 : 0;
    // The test of m_period comes first and keeps a period of 0 from becoming a divisor.
    const qint64 rows = m_period >= 1 ? minutes / (export_raw_data ? m_period : 60) : 0;
    const bool running = exportRunning();
    const bool enable = m_period >= 1 && rows >= 1 && !running;
    m_export->setEnabled(enable);
    m_preview->setEnabled(enable);
    // A start later than the end gives a negative count, which is shown as 0.
    m_summary->setText(Strings::format(QStringLiteral("%@ to %@: about %ld rows."), fromDateStr, toDateStr,
                                       qlonglong(std::max<qint64>(rows, 0))));
}

QString DataExport::defaultFileName() const
{
    QString name = Strings::format(export_raw_data ? QStringLiteral("Skyloom Data Export %@ to %@.csv")
                                                   : QStringLiteral("Skyloom Hourly Export %@ to %@.csv"),
                                   fromDateStr, toDateStr);
    // The time in the texts holds a colon, which some file systems refuse: "14:05 2024-03-01"
    // becomes "1405 2024-03-01".
    return name.remove(QLatin1Char(':')).remove(QLatin1Char('/'));
}

ExportSpec DataExport::makeSpec(SkyloomDataManager& dm) const
{
    ExportSpec spec;
    spec.raw = export_raw_data;
    spec.period = m_period;
    // Read from the stored setting, not from the check box; useTabsAction stores each toggle, so
    // the two agree.
    spec.comma = !Settings::exportUseTabs.get();
    spec.forFile = doing_export;
    spec.locale = QLocale();
    spec.locationInUse = Settings::Location1InUse.get();
    spec.locationName = Settings::stationName();
    spec.columns = m_host.columns();
    // The dates become indexes only now. A minute at index 100 is at index 105 once five newer
    // minutes have been stored, while its date stays the same.
    spec.fromIndex = dm.getIndexFromDate(fromDate_);
    spec.toIndex = dm.getIndexFromDate(toDate_);
    spec.createdAt = Clock::current().now();
    spec.units = Units::current();
    SL_DIAG(QStringLiteral("Export - %1 channels to export.").arg(spec.columns.size()));
    return spec;
}

void DataExport::previewAction()
{
    periodAction();
    // Set ahead of makeSpec, which passes it on as forFile.
    doing_export = false;
    updateSummary();
    SkyloomDataManager* dm = store();
    // updateSummary has just set the buttons, so this one test covers an empty range, a period of
    // 0 and a job still running. The last matters because the next assignment to m_job destroys
    // the job held there.
    if (!dm || !buttonsEnabled())
        return;
    ExportSpec spec = makeSpec(*dm);
    spec.rowLimit = kPreviewRows;
    m_job = std::make_unique<ExportJob>(*dm, std::move(spec));
    // Connected before start, so that no result can come before there is a receiver.
    connect(m_job.get(), &ExportJob::previewReady, this, &DataExport::showPreview);
    setRunning(true);
    m_job->start(QString());
}

void DataExport::showPreview(const QString& text, bool truncated, qint64 rows)
{
    setRunning(false);
    m_previewNote->setText(truncated ? Strings::format(QStringLiteral("The preview shows the first %ld rows only."),
                                                       qlonglong(kPreviewRows))
                                     : Strings::format(QStringLiteral("%ld rows."), qlonglong(rows)));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    m_previewText->setFont(font);
    m_previewText->setPlainText(text);
    m_previewWindow->show();
    m_previewWindow->raise();
}

QString DataExport::previewText() const { return m_previewText->toPlainText(); }
QString DataExport::previewNote() const { return m_previewNote->text(); }

// Asks for a path and hands it to exportTo. An empty path means the user gave up, and nothing has
// started by then, so no state needs undoing.
void DataExport::exportAction()
{
    periodAction();
    doing_export = true;
    updateSummary();
    if (!buttonsEnabled())
        return;
    // The dialog opens in the exports folder, made when it is missing.
    const QString folder = ScheduledExport::exportsFolder();
    QDir().mkpath(folder);
    const QString suggested = folder + QLatin1Char('/') + defaultFileName();
    // Events are still handled while the dialog is open, so exportTo looks at the store and the
    // running flag afresh afterwards.
    const QString path =
        m_chooser ? m_chooser(suggested)
                  : QFileDialog::getSaveFileName(this, loc("Export Data"), suggested, QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    exportTo(path);
}

bool DataExport::exportTo(const QString& path)
{
    SkyloomDataManager* dm = store();
    if (!dm || exportRunning())
        return false;
    // Set here too, because exportTo can be called without exportAction, perhaps after a preview
    // has cleared the flag.
    doing_export = true;
    m_resultMessage.clear();
    m_job = std::make_unique<ExportJob>(*dm, makeSpec(*dm));
    connect(m_job.get(), &ExportJob::progress, this, [this](qint64 done, qint64 total) {
        // A total of 0 is raised to 1 to avoid the busy indicator, and both numbers are capped at
        // 2^30 to fit the bar's int.
        m_progress->setRange(0, int(std::clamp<qint64>(total, 1, 1 << 30)));
        m_progress->setValue(int(std::clamp<qint64>(done, 0, 1 << 30)));
    });
    connect(m_job.get(), &ExportJob::finished, this, &DataExport::finishExport);
    setRunning(true);
    m_job->start(path);
    return true;
}

// Ends the running state and reports the result. A cancelled export only leaves its message in
// m_resultMessage; success and failure also open a box, and a failure puts the path in the user
// log.
void DataExport::finishExport(int result, const QString& path)
{
    setRunning(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(result == int(ExportWriter::Result::Finished) ? 1 : 0);
    if (result == int(ExportWriter::Result::Cancelled)) {
        m_resultMessage = loc("Data export cancelled.");
        return;
    }
    if (result == int(ExportWriter::Result::Finished)) {
        m_resultMessage = loc("Data exported successfully.");
    } else {
        m_resultMessage = loc("Data export failed.");
        UserLog::post(loc("***ERROR*** Couldn't export data to disk. Path was:"));
        UserLog::post(path);
    }
    auto* box = new QMessageBox(QMessageBox::Information, loc("Skyloom Data Export."), m_resultMessage,
                                QMessageBox::Ok, this);
    // open() returns at once, so the box has to delete itself when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool DataExport::exportRunning() const { return m_running; }

void DataExport::waitForExport()
{
    if (m_job)
        m_job->wait();
    // The job's signals may still be queued for this thread when wait() returns. Delivering them
    // here runs finishExport or showPreview before the caller goes on.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void DataExport::setRunning(bool running)
{
    // Stored first, since updateSummary reads it through exportRunning().
    m_running = running;
    m_cancel->setText(running ? loc("Stop") : loc("Cancel"));
    m_export->setEnabled(!running);
    m_preview->setEnabled(!running);
    // The buttons were just enabled without regard to the period; updateSummary disables them
    // again if there are no rows to export.
    if (!running)
        updateSummary();
}

void DataExport::cancelAction()
{
    if (exportRunning()) {
        // Only asks the job to stop; the window stays open. m_job is set here, because both places
        // that start a job assign it before they call setRunning(true).
        m_job->cancel();
        return;
    }
    close();
}
