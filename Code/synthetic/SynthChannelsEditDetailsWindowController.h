#pragma once
// The sheet in which the user edits one synthetic channel: its name, whether
// it is enabled, its kind of quantity, its formula and its five inputs A to E
// with their data sources. Every test and menu change copies the sheet into
// the channel's entry in the manager (in memory), runs the formula and shows
// the result; OK hands the entry back to the manager, which saves the file.
// Cancel closes the sheet without undoing those in-memory changes.
//
// The sheet lives as long as its list window and is reused for every edit.
// Main thread only.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include "StationDriver.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
#include <QMessageBox>
class QPlainTextEdit;
class QPushButton;
class SyntheticChannelManager;

class SynthChannelsEditDetailsWindowController : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kInputs = 5;

    explicit SynthChannelsEditDetailsWindowController(SyntheticChannelManager* controller,
                                                      QWidget* parent = nullptr);
    ~SynthChannelsEditDetailsWindowController() override;

    // Fills the sheet from `dictionary`, the entry of channel type
    // `channel_type` (503 + its position), runs the test and opens the sheet
    // on `window`. `editting` is not used.
    void showDetails(QWidget* window, const QVariantMap& dictionary, bool editting, ChannelType channel_type);

    void handleTestAction();
    void handleChannelIDMenuAction(int tag);
    void handleChannelDataSourceMenuAction(int tag);
    void handleChannelTypeMenuAction();
    void handleEnabled();
    void handleForgetPrevious();
    void handleOK();
    void handleCancel();
    void updateDictionary();
    bool checkChannelNameIsUnique() const;
    // Builds one input menu; `this_channel` is the edited channel's position
    // (0 to 4), which the menu never offers.
    void setupAuxPointerMenu(QComboBox* menu, QVector<qint64>& selectorsArray, QStringList& stringsArray,
                             int this_channel);
    // Sets input `tag`'s data-source menu for `channel`.
    void disableItemsInMenus(int tag, qint64 channel);

    // The controls and state, for the list window and tests.
    QLineEdit* nameField() const { return m_name; }
    QCheckBox* enabledBox() const { return m_enabledCB; }
    QComboBox* channelTypeMenu() const { return m_channelTypeMenu; }
    QPlainTextEdit* formulaTextBox() const { return m_formulaTextBox; }
    QLabel* resultText() const { return m_resultText; }
    QComboBox* variableMenu(int tag) const { return m_variableMenu[tag]; }
    QComboBox* variableDataSourceMenu(int tag) const { return m_variableDataSourceMenu[tag]; }
    const QVector<qint64>& menuSelectors(int tag) const { return m_menuSelectors[tag]; }
    ChannelType ourChannelType() const { return m_ourChannelType; }
    qint64 inputChannel(int tag) const { return m_channel[tag]; }
    int inputDataSource(int tag) const { return m_dataSource[tag]; }
    // The alert sheet on show, or nullptr.
    QMessageBox* currentAlert() const { return m_alert; }

public Q_SLOTS:
    // Escape and the window's close button cancel.
    void reject() override;

private:
    int position() const { return m_ourChannelType - kChannelSynthetic1; }
    void redraw();
    void endSheet();
    QMessageBox* alertSheet(const QString& title, const QString& message, const QStringList& buttons);

    SyntheticChannelManager* m_controller;
    QVariantMap m_details;
    ChannelType m_ourChannelType = kChannelSynthetic1;

    QLineEdit* m_name;
    QCheckBox* m_enabledCB;
    QComboBox* m_channelTypeMenu;
    QPlainTextEdit* m_formulaTextBox;
    QLabel* m_resultText;
    QPushButton* m_forgetButton;
    QComboBox* m_variableMenu[kInputs];
    QComboBox* m_variableDataSourceMenu[kInputs];
    QVector<qint64> m_menuSelectors[kInputs];
    QStringList m_menuSelectorStrings[kInputs];
    int m_menuID[kInputs] = {};
    qint64 m_channel[kInputs] = {-1, -1, -1, -1, -1};
    int m_dataSource[kInputs] = {};
    int m_channelChannelType = 0;
    QPointer<QMessageBox> m_alert;
};
