#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QPlainTextEdit;
class QTableWidget;
class WeatherFactsManager;

// The sheet that edits one fact.
class WeatherFactsDetails : public QDialog
{
    Q_OBJECT
public:
    explicit WeatherFactsDetails(WeatherFactsManager* editor);

    // Puts the text in the field and opens the sheet over `parent`.
    void showDetails(QWidget* parent, const QString& text);
    QString text() const;
    void setText(const QString& text);

    void handleOK();
    void handleCancel();

private:
    WeatherFactsManager* m_editor;
    QPlainTextEdit* m_textField;
};

// The weather facts editor: the list of facts, new, edit and delete, export
// and import of fact sets. Every change is saved at once and the picker is
// told to read the list again.
// What the weather facts editor asks of the program. The defaults: the user
// log through UserLog::post, nobody told of a change, the editor's own alert.
class WeatherFactsHost
{
public:
    virtual ~WeatherFactsHost() = default;
    virtual void log(const QString& text);
    // The picker reads the list file again.
    virtual void factsChanged() {}
    // Shows an alert; false leaves it to the editor (an AlertBox on it).
    virtual bool alert(const QString&, const QString&) { return false; }
};

class WeatherFactsManager : public QWidget
{
    Q_OBJECT
public:
    // The editor owns its host (none: the defaults of WeatherFactsHost).
    explicit WeatherFactsManager(std::unique_ptr<WeatherFactsHost> host = nullptr, QWidget* parent = nullptr);

    // Loads the list file; when it cannot be read, makes the default list and
    // saves it.
    void initRulesArray();
    const QStringList& getRulesArray() const { return m_rules; }
    int ruleBeingEdited() const { return m_ruleBeingEdited; }
    QString lastFilePath() const { return m_lastFilePath; }
    WeatherFactsDetails* detailsSheet() const { return m_details; }
    QTableWidget* table() const { return m_table; }

    void handleNew();
    void editWeatherFact();
    void handleDelete();
    void ruleFinishedBeingEdited(const QString& text);
    void ruleFinishedBeingEditedCancelled();
    void kickBrowser();

    // Export and import through the file sheets.
    void saveSet();
    void loadSet();
    // What the sheets do on OK: false when the file could not be written or
    // read (an alert says so; nothing else changes).
    bool exportSet(const QString& chosenPath);
    bool importSet(const QString& path);

private:
    bool saveRulesArray(QString* error = nullptr);
    // Saves the list; an alert says when that fails.
    void saveOrSay();
    void alert(const QString& title, const QString& message);
    void log(const QString& text);

    std::unique_ptr<WeatherFactsHost> m_host;
    QStringList m_rules;
    int m_ruleBeingEdited = -1;
    QString m_lastFilePath;
    QTableWidget* m_table;
    WeatherFactsDetails* m_details;
};
