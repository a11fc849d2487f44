/*
 * Lets the user edit channel offsets and two wind multipliers while the weather processes are
 * stopped. Edits take effect at once: a changed offset goes into m_calArray, then to the file and
 * back into the host. Opening therefore backs up the file and remembers the old multipliers, and
 * Cancel, closing or five idle minutes put them back. m_editing marks the time between opening and
 * finishing, so that a session ends just once and the processes are started again.
 */
#include "station/CalibrationWindow.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

#include "station/CalibrationData.h"
#include "station/ChannelInterface.h"
#include "station/StationPlugInManager.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"

namespace {

constexpr int kInactivityMs = 300 * 1000;

// Ten significant digits in the user's locale, the format that parseNumber tries first.
QString numberText(double v)
{
    return QLocale().toString(v, 'g', 10);
}

// Tries the user's locale, then plain C notation. Where the comma is the decimal sign and the
// point groups digits, "1,5" gives 1.5 in the first step, but "1.234" is also taken there, as
// 1234. On failure `out` is left unchanged.
bool parseNumber(const QString& text, double* out)
{
    bool ok = false;
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = text.trimmed().toDouble(&ok);
    if (ok)
        *out = v;
    return ok;
}

} // namespace

// The table's data source: column 0 the channel's name, column 1 its offset.
class CalibrationTableModel : public QAbstractTableModel
{
public:
    explicit CalibrationTableModel(CalibrationWindow* w) : QAbstractTableModel(w), m_window(w) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_window->numberOfRows();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        switch (index.column()) {
        case 0: return m_window->channelNameForRow(index.row());
        // The editor gets the number itself and the cell gets localised text, both already in the
        // user's units.
        case 1: return role == Qt::EditRole ? QVariant(m_window->offsetForDisplay(index.row()))
                                            : QVariant(numberText(m_window->offsetForDisplay(index.row())));
        default:
            SL_DIAG(QStringLiteral("Calibration objectValueForTableColumn:row hit default"));
            return {};
        }
    }
    // Accepts text or a number, since the type depends on the editor used. False leaves the offset
    // as it was; an accepted value is written to the file before this returns.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || index.column() != 1)
            return false;
        double v = 0;
        if (value.typeId() == QMetaType::QString) {
            if (!parseNumber(value.toString(), &v))
                return false;
        } else {
            bool ok = false;
            v = value.toDouble(&ok);
            if (!ok)
                return false;
        }
        m_window->setOffsetFromUser(index.row(), v);
        Q_EMIT dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.column() == 1)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Channel") : QStringLiteral("Offset");
    }
    // The rows live in the window's m_calArray, so the model cannot notice when it is replaced. A
    // reset makes the view ask for everything again, and it also closes an open editor.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    CalibrationWindow* m_window;
};

CalibrationWindow::CalibrationWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Calibration"));
    m_model = new CalibrationTableModel(this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);

    m_windSpeedMultiplier = new QLineEdit(this);
    m_windSpeedMultiplierGust = new QLineEdit(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Wind speed multiplier:"), m_windSpeedMultiplier);
    form->addRow(QStringLiteral("Wind gust multiplier:"), m_windSpeedMultiplierGust);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(420, 520);

    // editingFinished comes with Return or on leaving the field, so a multiplier is stored while
    // the window is still open. That is why doCancel has to set the old values again.
    connect(m_windSpeedMultiplier, &QLineEdit::editingFinished, this, &CalibrationWindow::handleWindSpeedMultiplier);
    connect(m_windSpeedMultiplierGust, &QLineEdit::editingFinished, this,
            &CalibrationWindow::handleWindSpeedMultiplierGust);
    connect(buttons, &QDialogButtonBox::accepted, this, &CalibrationWindow::handleOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &CalibrationWindow::handleCancel);

    // Fires once after the idle time and then cancels the session; resetTimeOut starts the time
    // afresh.
    m_deathTimer.setSingleShot(true);
    m_deathTimer.setInterval(kInactivityMs);
    connect(&m_deathTimer, &QTimer::timeout, this, &CalibrationWindow::doCancelLog);
}

CalibrationWindow::~CalibrationWindow() = default;

void CalibrationWindow::setMyController(StationPlugInManager* host, ChannelInterface* api)
{
    m_host = host;
    m_api = api;
}

void CalibrationWindow::log(const QString& text)
{
    if (m_host)
        m_host->userLog(text);
    else
        SL_DIAG(text);
}

// The order matters. The old multipliers are taken before a field can change them, and initData
// comes before the backup because it may create the file that is to be copied. The processes are
// stopped before m_editing is set, and finishEditing starts them again.
void CalibrationWindow::selectedFromMenu()
{
    m_oldWsMult = Settings::windSpeedMultiplier.get();
    m_oldWsMultGust = Settings::windSpeedMultiplierGust.get();
    m_windSpeedMultiplier->setText(numberText(m_oldWsMult));
    m_windSpeedMultiplierGust->setText(numberText(m_oldWsMultGust));
    initData();
    backupArrayFile();
    if (m_host)
        m_host->context().stopAllWeatherProcesses();
    m_editing = true;
    resetTimeOut();
    m_model->reload();
    show();
    raise();
    activateWindow();
}

// Tries the file, then lets the host load, which can create a default file, and reads once more.
// If that fails too, for example in a folder that cannot be written, the host's list in memory is
// edited.
void CalibrationWindow::initData()
{
    if (!m_host)
        return;
    const QString path = m_host->calibration().path();
    if (!CalibrationData::readArray(path, &m_calArray)) {
        m_host->loadCalibrationData();
        if (!CalibrationData::readArray(path, &m_calArray))
            m_calArray = m_host->calibration().entries();
    }
}

void CalibrationWindow::backupArrayFile()
{
    if (!m_host)
        return;
    CalibrationData& cal = m_host->calibration();
    // The copy replaces the old one in a single step, and only from a file
    // that reads as a calibration list.
    QVariantList check;
    if (!CalibrationData::readArray(cal.path(), &check)) {
        log(QStringLiteral("Calibration: the calibration file could not be read; no backup made."));
        return;
    }
    QFile source(cal.path());
    QSaveFile backup(cal.backupPath());
    // The steps run from left to right and stop at the first failure. Without commit, QSaveFile
    // discards what it has written, so an earlier backup survives.
    if (!source.open(QIODevice::ReadOnly) || !backup.open(QIODevice::WriteOnly) ||
        backup.write(source.readAll()) < 0 || !backup.commit())
        log(QStringLiteral("Calibration: ***WARNING: could not write the calibration backup %1.").arg(cal.backupPath()));
}

void CalibrationWindow::restoreArrayFile()
{
    if (!m_host)
        return;
    CalibrationData& cal = m_host->calibration();
    QVariantList saved;
    if (!CalibrationData::readArray(cal.backupPath(), &saved)) {
        // Without a good copy the current file stays as it is.
        log(QStringLiteral("Calibration: ***WARNING: no readable calibration backup; the offsets were not restored."));
        return;
    }
    // The backup is removed only after the file has been written, so a failed write does not lose
    // the old offsets.
    if (cal.writeArray(cal.path(), saved))
        QFile::remove(cal.backupPath());
}

void CalibrationWindow::saveArray()
{
    if (!m_host)
        return;
    // The file is written first because the host then loads from it, which makes the new offsets
    // count at once.
    m_host->calibration().writeArray(m_host->calibration().path(), m_calArray);
    m_host->loadCalibrationData();
}

int CalibrationWindow::numberOfRows() const
{
    return int(m_calArray.size());
}

QString CalibrationWindow::channelNameForRow(int row) const
{
    if (row < 0 || row >= m_calArray.size() || !m_api)
        return {};
    // A row is a position in the list, not a channel number: channels that cannot be calibrated
    // have no entry, so row 0 may well be channel 1. The stored chanNum gives the channel.
    return m_api->getChannelLocalisedName(m_calArray[row].toMap().value(QStringLiteral("chanNum")).toLongLong());
}

// Offsets are stored in the base unit and converted only for display; setOffsetFromUser does the
// reverse. The two must stay exact opposites, or a value would change each time it is edited.
double CalibrationWindow::offsetForDisplay(int row) const
{
    if (row < 0 || row >= m_calArray.size())
        return 0.0;
    const QVariantMap entry = m_calArray[row].toMap();
    const double offset = entry.value(QStringLiteral("offset")).toDouble();
    const ChannelType t = m_api ? m_api->getChannelType(entry.value(QStringLiteral("chanNum")).toLongLong()) : 0;
    const int c = StationPlugInManager::convertChannelTypeToSel(t);
    // A temperature offset is a difference, so it is scaled without adding 32: 2 degrees Celsius
    // show as 3.6 Fahrenheit. The general conversion below is not used for it.
    if (c == 1)
        return Settings::temperatureUnitsMenu.get() == 0 ? offset
                                                                                                     : offset * 1.8;
    if (m_host)
        return m_host->context().convertSingleUnit(offset, c);
    return offset;
}

void CalibrationWindow::setOffsetFromUser(int row, double x)
{
    if (row < 0 || row >= m_calArray.size())
        return;
    // Changing an offset counts as activity and gives the user the full idle time again.
    resetTimeOut();
    QVariantMap entry = m_calArray[row].toMap();
    const ChannelType t = m_api ? m_api->getChannelType(entry.value(QStringLiteral("chanNum")).toLongLong()) : 0;
    const int c = StationPlugInManager::convertChannelTypeToSel(t);
    double offset = x;
    if (c == 1) {
        if (Settings::temperatureUnitsMenu.get() != 0)
            offset = x * 5.0 / 9.0;
    } else if (m_host) {
        offset = m_host->context().reverseConvertSingleUnit(x, c);
    }
    // toMap returned a copy, so the changed entry has to be put back into the list. Its other
    // keys, such as the multiplier, are kept.
    entry.insert(QStringLiteral("offset"), offset);
    m_calArray[row] = entry;
    saveArray();
}

void CalibrationWindow::applyMultiplierField(QLineEdit* field, const Setting<double>& multiplier)
{
    double v = 0;
    // The value must be above 0.1, so 0.1 itself is refused and 0.11 accepted. After a refusal the
    // field shows the stored value again.
    if (parseNumber(field->text(), &v) && v > 0.1)
        multiplier.set(v);
    else
        field->setText(numberText(multiplier.get()));
}

void CalibrationWindow::handleWindSpeedMultiplier()
{
    applyMultiplierField(m_windSpeedMultiplier, Settings::windSpeedMultiplier);
}

void CalibrationWindow::handleWindSpeedMultiplierGust()
{
    applyMultiplierField(m_windSpeedMultiplierGust, Settings::windSpeedMultiplierGust);
}

void CalibrationWindow::resetTimeOut()
{
    // Starting a running timer restarts it with the full interval.
    m_deathTimer.start();
}

// The common end of OK and Cancel. m_editing is cleared before the window is hidden, so a later
// close event does not cancel a finished session.
void CalibrationWindow::finishEditing()
{
    m_editing = false;
    if (m_host)
        m_host->context().runAllWeatherProcesses();
    hide();
}

void CalibrationWindow::handleOK()
{
    if (!m_editing)
        return;
    // Must come before the reload and the save: the reset would close the editor and lose its
    // text, and the save would miss it.
    if (QWidget* editor = m_table->focusWidget(); editor && editor != m_table)
        m_table->setFocus();   // commits an edit in progress
    m_model->reload();
    saveArray();
    // Stopped only now because committing the open edit above goes through setOffsetFromUser,
    // which starts the timer again.
    m_deathTimer.stop();
    // Called directly because OK can be triggered without the field losing focus. Storing the same
    // value twice does no harm.
    handleWindSpeedMultiplier();
    handleWindSpeedMultiplierGust();
    finishEditing();
    if (m_host)
        m_host->context().resetMinMaxGauges();
}

void CalibrationWindow::handleCancel()
{
    m_deathTimer.stop();
    doCancel();
}

void CalibrationWindow::doCancelLog()
{
    log(QStringLiteral("Closing Calibration window due to inactivity."));
    doCancel();
}

// Undoes the session. Nothing happens when no edit is under way, so the button, the timer and a
// close event can all lead here.
void CalibrationWindow::doCancel()
{
    if (!m_editing)
        return;
    m_deathTimer.stop();
    m_table->closePersistentEditor(m_table->currentIndex());
    // The file is restored before the host loads it; the other way round the host would keep the
    // cancelled offsets.
    restoreArrayFile();
    if (m_host)
        m_host->loadCalibrationData();
    // Both are set even if unchanged, and before the processes start again, so that they run with
    // the old values.
    Settings::windSpeedMultiplier.set(m_oldWsMult);
    Settings::windSpeedMultiplierGust.set(m_oldWsMultGust);
    finishEditing();
    StationPlugInManager* host = m_host;
    // The gauges are reset two seconds after the processes have started again. With `this` as
    // context the call is dropped if the window is destroyed first, and the host is captured by
    // value so that the lambda does not use the window's members.
    QTimer::singleShot(2000, this, [host] {
        if (host)
            host->context().resetMinMaxGauges();
    });
}

void CalibrationWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window while editing is a Cancel, so the weather processes
    // never stay halted behind a closed window.
    if (m_editing)
        handleCancel();
    event->accept();
}
