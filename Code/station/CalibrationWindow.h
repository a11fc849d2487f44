#pragma once
// The calibration window: edits the per-channel offsets of Calibration.xml and
// the two wind multipliers. While it is open the weather processes stand
// still (polling and the live displays go on); every edit takes effect at
// once; Cancel, closing the window, or five minutes without an offset edit
// restore the state from when editing started.
#include <QTimer>
#include <QVariantList>
#include <QWidget>

class ChannelInterface;
class QLineEdit;
class QTableView;
template <typename T>
class Setting;
class StationPlugInManager;
class CalibrationTableModel;

class CalibrationWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CalibrationWindow(QWidget* parent = nullptr);
    ~CalibrationWindow() override;

    void setMyController(StationPlugInManager* host, ChannelInterface* api);
    // Starts editing (the menu command) and brings the window to the front.
    void selectedFromMenu();

    int numberOfRows() const;
    // The offset column: the offset of a row in the user's units, and an edit.
    double offsetForDisplay(int row) const;
    void setOffsetFromUser(int row, double value);
    QString channelNameForRow(int row) const;

    void handleWindSpeedMultiplier();
    void handleWindSpeedMultiplierGust();
    void handleOK();
    void handleCancel();
    void resetTimeOut();
    void doCancelLog();
    void doCancel();

    QLineEdit* windSpeedMultiplierField() const { return m_windSpeedMultiplier; }
    QLineEdit* windSpeedMultiplierGustField() const { return m_windSpeedMultiplierGust; }
    QTableView* calibrationTable() const { return m_table; }
    bool isEditing() const { return m_editing; }
    bool inactivityTimerActive() const { return m_deathTimer.isActive(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void initData();
    void backupArrayFile();
    void restoreArrayFile();
    void saveArray();
    void applyMultiplierField(QLineEdit* field, const Setting<double>& multiplier);
    void finishEditing();
    void log(const QString& text);

    StationPlugInManager* m_host = nullptr;
    ChannelInterface* m_api = nullptr;
    QTableView* m_table;
    CalibrationTableModel* m_model;
    QLineEdit* m_windSpeedMultiplier;
    QLineEdit* m_windSpeedMultiplierGust;
    QVariantList m_calArray;
    QTimer m_deathTimer;
    double m_oldWsMult = 1.0;
    double m_oldWsMultGust = 1.0;
    bool m_editing = false;

    friend class CalibrationTableModel;
};
