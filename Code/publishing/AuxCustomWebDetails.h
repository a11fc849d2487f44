#pragma once
// The extra web files: the details sheet of one entry, and the list window
// that adds, edits and removes entries.
#include <QDialog>
#include <QVariantMap>

class AuxCustomWebController;
class QCheckBox;
class QLineEdit;
class QListWidget;

class AuxCustomWebDetails : public QDialog
{
    Q_OBJECT
public:
    AuxCustomWebDetails(AuxCustomWebController& controller, QWidget* parent = nullptr);

    // Shows `entry` and opens the sheet over `window`.
    void showDetails(QWidget* window, const QVariantMap& entry);
    void handleOK();
    void handleCancel();
    void setFilePath();
    void saveValues();

    QLineEdit* path = nullptr;
    QCheckBox* enabledCB = nullptr;
    QCheckBox* FTPCB = nullptr;
    QLineEdit* period = nullptr;

private:
    AuxCustomWebController& myController;
    QVariantMap myDetails;
};

class AuxCustomWebListWindow : public QDialog
{
    Q_OBJECT
public:
    AuxCustomWebListWindow(AuxCustomWebController& controller, QWidget* parent = nullptr);

    void kickCustomWebAuxBrowser();
    void newFile();
    void editSelectedRule(int row);
    void deleteCustomWebFile();  // asks first
    void deleteRow(int row);

    QListWidget* list() const { return m_list; }
    AuxCustomWebDetails* details() const { return m_details; }

private:
    AuxCustomWebController& m_controller;
    QListWidget* m_list = nullptr;
    AuxCustomWebDetails* m_details = nullptr;
};
