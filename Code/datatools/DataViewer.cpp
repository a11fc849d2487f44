/*
 * Shows one day of stored samples in an editable table and keeps it in step with the store. The
 * day goes from the date field to the model, while forceUpdate refreshes it after a pause, on
 * activation and when a stale window is shown. A saved edit starts a chain: afterEdit marks the
 * model as saving and stops the weather processes, and a timer then runs finishSave, which saves
 * again, restarts them and reloads. Code that sets the date field itself blocks its signals, so
 * that dateAction runs only for the user.
 */
#include "datatools/DataViewer.h"

#include "platform/Clock.h"
#include "platform/Strings.h"
#include "platform/Timers.h"
#include "store/SkyloomDataManager.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QString loc(const char* key) { return Strings::get(QString::fromUtf8(key)); }

QDateTime clockNow()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(Clock::current().now() * 1000.0)).toLocalTime();
}

// Cell editors take only what can be part of a number; the model checks the
// whole text again.
class NumberDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // Only a text editor gets the validator, which it also owns. "-12,5" can be typed and
        // "1e5" cannot, but a lone "-" fits the pattern too, so the model still has to check the
        // whole text.
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("^\\s*[-+]?[0-9]*([.,][0-9]*)?\\s*$")), line));
        return w;
    }
};

// The pause of the weather processes around the save after an edit.
constexpr double kSavePause = 0.2;
} // namespace

DataViewer::DataViewer(DataToolsHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host), m_saveTimer(Timers::make())
{
    setObjectName(QStringLiteral("DataViewer"));
    setWindowTitle(loc("Data Browser"));
    m_model = new DataViewerModel(m_host, this);
    m_table = new QTableView;
    m_table->setModel(m_model);
    m_table->setItemDelegate(new NumberDelegate(m_table));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->verticalHeader()->setDefaultSectionSize(20);
    m_date = new QDateEdit;
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_spinner = new QProgressBar;
    m_spinner->setMaximumWidth(80);
    m_spinner->setTextVisible(false);
    m_spinner->setRange(0, 1);
    m_status = new QLabel;
    m_grid = new QCheckBox(loc("Grid"));
    m_grid->setChecked(true);
    m_alternating = new QCheckBox(loc("Alternating rows"));
    m_alternating->setChecked(true);
    m_export = new QPushButton(loc("Export..."));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(loc("Day:")));
    top->addWidget(m_date);
    top->addWidget(m_spinner);
    top->addWidget(m_status, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_grid);
    bottom->addWidget(m_alternating);
    bottom->addStretch();
    bottom->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
    resize(900, 520);

    connect(m_date, &QDateEdit::dateChanged, this, [this] { dateAction(); });
    connect(m_grid, &QCheckBox::toggled, this, &DataViewer::gridAction);
    connect(m_alternating, &QCheckBox::toggled, this, &DataViewer::alternatingRowsAction);
    connect(m_export, &QPushButton::clicked, this, &DataViewer::exportAction);
    connect(m_model, &DataViewerModel::edited, this, &DataViewer::afterEdit);
    gridAction();
    alternatingRowsAction();

    // The newest minute is the latest day that can be picked; today is shown.
    const QSignalBlocker block(m_date);
    const QDateTime newest = newestDate();
    m_date->setMaximumDate(newest.date());
    m_date->setDate(newest.date());
    m_model->setDayStartIndex(clockNow());
}

DataViewer::~DataViewer() = default;

void DataViewer::setDayStartIndex(const QDateTime& date)
{
    const QSignalBlocker block(m_date);
    m_date->setDate(date.toLocalTime().date());
    m_model->setDayStartIndex(date);
}

QString DataViewer::statusText() const { return m_status->text(); }

void DataViewer::setStatus(const QString& text, bool busy)
{
    m_status->setText(text);
    // The range 0 to 0 makes Qt show a moving busy indicator; 0 to 1 shows an idle bar.
    m_spinner->setRange(0, busy ? 0 : 1);
}

void DataViewer::enable()
{
    setDisabled(false);
}

void DataViewer::disable()
{
    setDisabled(true);
}

// Pauses or resumes the model's data, not the widget's input; it hides the QWidget function of the
// same name.
void DataViewer::setDisabled(bool disabled)
{
    // Every sample pauses and resumes the browser. A hidden one reads no day
    // and lays out no columns for it: it only notes that its day is stale.
    if (!isVisible()) {
        m_model->setDisabled(disabled, false);
        m_stale = true;
        return;
    }
    m_model->setDisabled(disabled);
    forceUpdate();
}

// Brings the limit of the date field, the table and the status line up to date.
void DataViewer::forceUpdate()
{
    const QDateTime now = clockNow();
    const QDateTime newest = newestDate();
    const QSignalBlocker block(m_date);
    // The later of the two days, so that today can be picked even when the newest sample is from
    // an earlier day.
    m_date->setMaximumDate(std::max(newest.date(), now.date()));
    // During a save the table is left alone; finishSave reloads it at the end.
    if (m_model->isSaving())
        return;
    // A view of today is set again with the present time, and so is any view while the model is
    // disabled. Another day stays selected and is only read again.
    if (m_model->isDisabled() || m_date->date() == now.date()) {
        m_date->setDate(now.date());
        m_model->setDayStartIndex(now);
    } else {
        m_model->reload();
    }
    if (m_model->isDisabled())
        setStatus(loc("Disabled pending historical data"), true);
    else
        setStatus(QString(), false);
}

void DataViewer::dateAction()
{
    setStatus(m_status->text(), true);
    // A full date (with its year), so that the same day of another year is
    // another day.
    const QDate picked = m_date->date();
    const QDateTime now = clockNow();
    // Noon stands for a past day because it is clear of clock changes around midnight, where a
    // local time can be missing.
    m_model->setDayStartIndex(picked == now.date() ? now : QDateTime(picked, QTime(12, 0), Qt::LocalTime));
    setStatus(m_model->isDisabled() ? loc("Disabled pending historical data") : QString(), m_model->isDisabled());
}

void DataViewer::exportAction()
{
    m_host.showDataExport();
}

void DataViewer::gridAction() { m_table->setShowGrid(m_grid->isChecked()); }

void DataViewer::alternatingRowsAction() { m_table->setAlternatingRowColors(m_alternating->isChecked()); }

bool DataViewer::event(QEvent* e)
{
    // Activation refreshes each time, a show only if setDisabled was called while the window was
    // hidden.
    if (e->type() == QEvent::WindowActivate || (e->type() == QEvent::Show && m_stale)) {
        m_stale = false;
        forceUpdate();
    }
    return QWidget::event(e);
}

// Runs after each edit the model reports. One that was not saved only shows the model's error and
// pauses nothing.
void DataViewer::afterEdit(DataViewerModel::EditResult result)
{
    if (result != DataViewerModel::EditResult::Saved) {
        setStatus(m_model->lastError(), false);
        return;
    }
    // Saved to the month data file. The weather processes pause while the
    // month is saved once more; no edit is taken until the refresh is done.
    setStatus(loc("Saving data"), true);
    // Set before the processes stop, so that a refresh arriving during the pause ends at the
    // isSaving() test in forceUpdate.
    m_model->setSaving(true);
    m_host.stopAll(false);
    m_saveTimer->start(kSavePause, false, [this] { finishSave(); });
}

QDateTime DataViewer::newestDate() const
{
    // Index 0 is the newest minute; without a store the present time takes its place.
    const SkyloomDataManager* dm = m_host.store();
    return dm ? dm->getDateFromIndex(0).toLocalTime() : clockNow();
}

void DataViewer::finishSave()
{
    // The store is looked up again after the pause. Without one the save is skipped, but the steps
    // below still run, so the processes stopped in afterEdit are started again.
    if (SkyloomDataManager* dm = m_host.store())
        dm->saveDataSet();
    m_host.runAll(false);
    m_host.updateStats();
    m_host.statsThreadUpdate();
    m_host.forceRedraw(true, false);
    m_model->setSaving(false);
    setStatus(QString(), false);
    // Comes last, to show the saved values and make up for refreshes skipped during the save.
    m_model->reload();
}
