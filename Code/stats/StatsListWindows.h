#pragma once
// The windows of the three statistics lists: a list window with a one-column
// browser and New / Delete buttons, and a details sheet that edits one entry.
#include "stats/StatsEditList.h"

#include <QDateTime>
#include <QDialog>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class ChannelInterface;
class DayTypeList;
class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class RainEditList;
class SnowEditList;
class StatsEditList;

// The list window every list shares.
class StatsListWindow : public QWidget
{
    Q_OBJECT
public:
    StatsListWindow(StatsEditList& list, const QString& title, bool selectFirstOnReload);
    QListWidget* editBrowser() const { return m_browser; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* deleteButton() const { return m_delete; }
    // Reloads the browser's rows.
    void kickBrowser();
    void handleNew();
    void handleDelete();
    void editSelected();
    // The question before a delete (title, message) -> Yes; a message box by default.
    void setConfirm(std::function<bool(const QString&, const QString&)> confirm) { m_confirm = std::move(confirm); }

protected:
    virtual QString rowText(int row) const = 0;
    virtual void newFile() = 0;
    virtual void editRow(int row) = 0;
    virtual QString deleteTitle() const = 0;
    virtual QString deleteMessage(int row) const = 0;
    StatsEditList& m_list;

private:
    QListWidget* m_browser;
    QPushButton* m_new;
    QPushButton* m_delete;
    bool m_selectFirst;
    std::function<bool(const QString&, const QString&)> m_confirm;
};

// The details sheet's shared parts: OK / Cancel, a warning label and the
// refusal messages.
class StatsDetailsSheet : public QDialog
{
    Q_OBJECT
public:
    explicit StatsDetailsSheet(QWidget* parent);
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The last refusal shown (an alert on the sheet; the sheet stays open).
    QString lastMessage() const { return m_lastMessage; }
    void handleOK();
    void handleCancel();

protected:
    void do_sheet(const QString& message);
    // Checks and stores; false leaves the sheet open.
    virtual bool accepted() = 0;
    virtual void cancelled() = 0;
    QWidget* m_body;
    QLabel* warningText;

private:
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QString m_lastMessage;
};

class RainEditController;

class RainEditDetails : public StatsDetailsSheet
{
    Q_OBJECT
public:
    explicit RainEditDetails(RainEditController& controller);
    void showDetails(const QVariantMap& rule, bool editting);
    void handleDateClick();
    QDateEdit* datePicker;
    QLineEdit* actualRainField;
    QLineEdit* editedRainField;
    QLabel* actualUnits;
    QLabel* editedUnits;

protected:
    bool accepted() override;
    void cancelled() override;

private:
    bool checkIfDupe() const;
    bool checkIfToday() const;
    void saveValues();
    RainEditController& myController;
    QVariantMap myDetails;
    bool editting = false;
};

class RainEditController : public StatsListWindow
{
    Q_OBJECT
public:
    // `host` answers the recorded rain of a local day; not owned, it outlives the window.
    RainEditController(RainEditList& list, const StatsListsHost& host);
    RainEditList& rules() const;
    RainEditDetails* details() const { return m_details; }
    // In the user's rain units; none for a day without a rain reading.
    std::optional<double> recordedRain(const QDateTime& day) const { return m_host.dayRain(day); }

protected:
    QString rowText(int row) const override;
    void newFile() override;
    void editRow(int row) override;
    QString deleteTitle() const override;
    QString deleteMessage(int row) const override;

private:
    RainEditDetails* m_details;
    const StatsListsHost& m_host;
};

class SnowEditController;

class SnowEditDetails : public StatsDetailsSheet
{
    Q_OBJECT
public:
    explicit SnowEditDetails(SnowEditController& controller);
    void showDetails(const QVariantMap& rule, bool editting);
    void handleDateClick();
    void handleDateClick1();
    QCalendarWidget* datePicker;
    QDateEdit* datePickerTextual;
    QLineEdit* editedSnowField;
    QLabel* editedUnits;

protected:
    bool accepted() override;
    void cancelled() override;

private:
    bool checkIfDupe() const;
    bool checkDateIsInDBRange() const;
    QDateTime pickedDate() const;
    void saveValues();
    SnowEditController& myController;
    QVariantMap myDetails;
    bool editting = false;
};

class SnowEditController : public StatsListWindow
{
    Q_OBJECT
public:
    // `oldestDate` answers the date of the store's oldest sample.
    // `host` answers the date of the store's oldest sample; not owned, it outlives the window.
    SnowEditController(SnowEditList& list, const StatsListsHost& host);
    SnowEditList& rules() const;
    SnowEditDetails* details() const { return m_details; }
    QDateTime oldestDate() const { return m_host.oldestDate(); }

protected:
    QString rowText(int row) const override;
    void newFile() override;
    void editRow(int row) override;
    QString deleteTitle() const override;
    QString deleteMessage(int row) const override;

private:
    SnowEditDetails* m_details;
    const StatsListsHost& m_host;
};

class DayTypeWindowController;

class DayTypeEditDetails : public StatsDetailsSheet
{
    Q_OBJECT
public:
    DayTypeEditDetails(DayTypeWindowController& controller, const ChannelInterface* channels);
    void showDetails(const QVariantMap& rule, bool editting);
    void handleChannelPopUp();
    void setChannelTypeText(qint64 channel);
    QComboBox* channelPopUp;
    QComboBox* operatorPopUp;
    QLineEdit* valueTextField;
    QLineEdit* dayTypeTextField;
    QLabel* unitsString;
    QList<qint64> rtMenuSelectors;

protected:
    bool accepted() override;
    void cancelled() override;

private:
    void setupChannelIDMenu();
    DayTypeWindowController& myController;
    const ChannelInterface* m_channels;
    QVariantMap myDetails;
};

class DayTypeWindowController : public StatsListWindow
{
    Q_OBJECT
public:
    // `channels` answers the application's channel interface (none before it exists).
    // `host` answers the application's channel interface; not owned, it outlives the window.
    DayTypeWindowController(DayTypeList& list, const StatsListsHost& host);
    DayTypeList& rules() const;
    // Made on first use, when the channels are known.
    DayTypeEditDetails* details();

protected:
    QString rowText(int row) const override;
    void newFile() override;
    void editRow(int row) override;
    QString deleteTitle() const override;
    QString deleteMessage(int row) const override;

private:
    DayTypeEditDetails* m_details = nullptr;
    const StatsListsHost& m_host;
};
