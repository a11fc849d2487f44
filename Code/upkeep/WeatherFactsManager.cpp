/*
 * Shows the weather facts in a table and lets the user add, edit, delete, import and export them.
 * The list in memory is the master copy: a change goes into it first, is then written to the list
 * file, and last kickBrowser rebuilds the table and notifies the host. That order matters, because
 * the host's picker reads the file and not this list. The details sheet opens without blocking and
 * hands its text back through the editor, which remembers in one index which fact is being edited.
 */
#include "upkeep/WeatherFactsManager.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/AlertBox.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"
#include "upkeep/WeatherFacts.h"

// ---- WeatherFactsDetails

WeatherFactsDetails::WeatherFactsDetails(WeatherFactsManager* editor)
    : QDialog(editor), m_editor(editor), m_textField(new QPlainTextEdit(this))
{
    setWindowTitle(Strings::get(QStringLiteral("Weather Fact")));
    setWindowModality(Qt::WindowModal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &WeatherFactsDetails::handleOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &WeatherFactsDetails::handleCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textField);
    layout->addWidget(buttons);
    resize(460, 220);
}

void WeatherFactsDetails::showDetails(QWidget* parent, const QString& text)
{
    Q_UNUSED(parent);
    setText(text);
    // Returns at once; the edited text arrives later through handleOK.
    open();
}

QString WeatherFactsDetails::text() const
{
    return m_textField->toPlainText();
}

void WeatherFactsDetails::setText(const QString& text)
{
    m_textField->setPlainText(text);
}

// Hands the text over before hiding the sheet. Hiding and setting the result, in place of
// accept(), means that QDialog does not emit accepted or finished, so code that needs the outcome
// has to get it from the editor's callbacks.
void WeatherFactsDetails::handleOK()
{
    m_editor->ruleFinishedBeingEdited(text());
    hide();
    setResult(QDialog::Accepted);
}

void WeatherFactsDetails::handleCancel()
{
    hide();
    setResult(QDialog::Rejected);
    m_editor->ruleFinishedBeingEditedCancelled();
}

// ---- WeatherFactsManager

void WeatherFactsHost::log(const QString& text) { UserLog::post(text); }

// A null host is replaced by the default one, so m_host can be used without a check. The list has
// to be loaded before kickBrowser fills the table, and that call already reaches the host's
// factsChanged while the editor is still being constructed.
WeatherFactsManager::WeatherFactsManager(std::unique_ptr<WeatherFactsHost> host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host ? std::move(host) : std::make_unique<WeatherFactsHost>()),
      m_table(new QTableWidget(0, 2, this))
{
    setWindowTitle(Strings::get(QStringLiteral("Weather Facts")));
    m_table->setHorizontalHeaderLabels({QStringLiteral("#"), Strings::get(QStringLiteral("Fact"))});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line per fact, every row alike: a long fact ends in an ellipsis
    // and shows whole in its tooltip and in the editor.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    // Rows keep a fixed height of the font height plus 8 pixels: a font 16 pixels high gives rows
    // of 24.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { editWeatherFact(); });

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, void (WeatherFactsManager::*)()> actions[] = {
        {"New", &WeatherFactsManager::handleNew},     {"Edit", &WeatherFactsManager::editWeatherFact},
        {"Delete", &WeatherFactsManager::handleDelete}, {"Export Set...", &WeatherFactsManager::saveSet},
        {"Import Set...", &WeatherFactsManager::loadSet},
    };
    for (const auto& [label, slot] : actions) {
        auto* b = new QPushButton(Strings::get(QString::fromLatin1(label)), this);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        // The stretch after Delete pushes the two set buttons to the right edge. The string_view
        // makes this a comparison of the text and not of the pointers.
        if (std::string_view(label) == "Delete")
            buttons->addStretch();
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(620, 420);

    m_details = new WeatherFactsDetails(this);
    initRulesArray();
    kickBrowser();
}

void WeatherFactsManager::log(const QString& text)
{
    m_host->log(text);
}

void WeatherFactsManager::alert(const QString& title, const QString& message)
{
    // A host that returns true has shown the alert itself; otherwise the box appears over the
    // editor.
    if (!m_host->alert(title, message))
        AlertBox::show(AlertBox::Style::Critical, title, message, {QStringLiteral("OK")}, nullptr, -1, this);
}

bool WeatherFactsManager::saveRulesArray(QString* error)
{
    QDir().mkpath(Paths::dataFolder());
    return WeatherFactsFile::write(WeatherFactsFile::listPath(), m_rules, error);
}

void WeatherFactsManager::saveOrSay()
{
    // A save that fails keeps the list in memory and says so: the user's text
    // is never dropped silently.
    QString error;
    if (!saveRulesArray(&error))
        alert(Strings::get(QStringLiteral("Weather Facts")),
              Strings::format(QStringLiteral("Cannot save file '%@': %s"), WeatherFactsFile::listPath(), error));
}

// A file that reads as an empty list counts as loaded, so a user who deleted every fact does not
// get the defaults back. A missing file and an unreadable one are treated alike: the defaults take
// their place in memory and on disk. A failed save here is only logged, without an alert.
void WeatherFactsManager::initRulesArray()
{
    QDir().mkpath(Paths::dataFolder());
    if (std::optional<QStringList> loaded = WeatherFactsFile::read(WeatherFactsFile::listPath())) {
        m_rules = *loaded;
    } else {
        m_rules = WeatherFactsFile::defaultFacts();
        if (!saveRulesArray())
            log(QStringLiteral("ERROR: Could not create Weather facts file."));
    }
    m_ruleBeingEdited = -1;
}

// Rebuilds all rows from the list, so that a table row is also an index into m_rules; sorting the
// table would break edit and delete. Call it after saving, since it ends by telling the host to
// read the file again.
void WeatherFactsManager::kickBrowser()
{
    m_table->setRowCount(int(m_rules.size()));
    for (int row = 0; row < m_rules.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("#%1").arg(row + 1)));
        // Line breaks and runs of spaces are collapsed for the one-line cell only; the stored fact
        // keeps them.
        auto* fact = new QTableWidgetItem(m_rules[row].simplified());
        fact->setToolTip(m_rules[row].trimmed());
        m_table->setItem(row, 1, fact);
    }
    m_table->resizeColumnToContents(0);
    m_host->factsChanged();
}

void WeatherFactsManager::handleNew()
{
    // An index of -1 makes ruleFinishedBeingEdited append the text as a new fact.
    m_ruleBeingEdited = -1;
    m_details->showDetails(this, QString());
}

void WeatherFactsManager::editWeatherFact()
{
    // The current row is -1 when nothing is selected, for instance in an empty table.
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_rules.size())
        return;
    m_ruleBeingEdited = row;
    m_details->showDetails(this, m_rules[row]);
}

void WeatherFactsManager::handleDelete()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_rules.size())
        return;
    AlertBox::show(
        AlertBox::Style::Critical, Strings::get(QStringLiteral("Delete Weather Fact Check")),
        Strings::format(QStringLiteral("Are you sure you want to delete the fact '%@'?"), m_rules[row]),
        {QStringLiteral("Yes"), QStringLiteral("No")},
        [this, row, fact = m_rules[row]](int answer) {
            // The answer comes later, when the list may have changed, so the row must still exist
            // and hold the fact named in the question. If row 4 was asked about and an import has
            // since left two facts, nothing is removed. Answer 0 is the first button, "Yes".
            if (answer != 0 || row >= m_rules.size() || m_rules[row] != fact)
                return;
            m_rules.removeAt(row);
            saveOrSay();
            kickBrowser();
        },
        1, this);
}

// Replaces the fact at the remembered index, or appends when the index is -1 or no longer within
// the list, so the typed text is kept even if the list shrank meanwhile. The text is stored as
// typed, without trimming or a check for duplicates.
void WeatherFactsManager::ruleFinishedBeingEdited(const QString& text)
{
    if (m_ruleBeingEdited < 0 || m_ruleBeingEdited >= m_rules.size())
        m_rules.append(text);
    else
        m_rules[m_ruleBeingEdited] = text;
    saveOrSay();
    m_ruleBeingEdited = -1;
    kickBrowser();
}

void WeatherFactsManager::ruleFinishedBeingEditedCancelled()
{
    m_ruleBeingEdited = -1;
}

void WeatherFactsManager::saveSet()
{
    auto* sheet = new QFileDialog(this, Strings::get(QStringLiteral("Export Weather Facts")));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAcceptMode(QFileDialog::AcceptSave);
    sheet->setNameFilter(QStringLiteral("Weather facts (*.slf)"));
    // Despite its name, m_lastFilePath holds a bare file name without folder or ".slf"; exportSet
    // adds the ending.
    sheet->selectFile(m_lastFilePath.isEmpty() ? QStringLiteral("WeatherFacts") : m_lastFilePath);
    connect(sheet, &QFileDialog::fileSelected, this, [this](const QString& path) { exportSet(path); });
    sheet->open();
}

void WeatherFactsManager::loadSet()
{
    auto* sheet = new QFileDialog(this, Strings::get(QStringLiteral("Import Weather Facts")));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFileMode(QFileDialog::ExistingFile);
    sheet->setNameFilter(QStringLiteral("Weather facts (*.slf)"));
    connect(sheet, &QFileDialog::fileSelected, this, [this](const QString& path) { importSet(path); });
    sheet->open();
}

bool WeatherFactsManager::exportSet(const QString& chosenPath)
{
    const QString path = WeatherFactsFile::exportPath(chosenPath);
    // Drops only the last ending, so "my.set.slf" is offered next time as "my.set", while
    // importing the same file leaves "my".
    m_lastFilePath = QFileInfo(path).completeBaseName();
    QString error;
    if (WeatherFactsFile::write(path, m_rules, &error))
        return true;
    alert(Strings::get(QStringLiteral("Weather Facts")),
          Strings::format(QStringLiteral("Cannot save file '%@': %s"), chosenPath, error));
    return false;
}

// Replaces the whole list and does not merge. The file is read in full before m_rules is touched,
// so a rejected file leaves the current facts as they were. True means that the set was read and
// taken over; a failure to save it afterwards is reported by saveOrSay alone.
bool WeatherFactsManager::importSet(const QString& path)
{
    const std::optional<QStringList> facts = WeatherFactsFile::read(path);
    if (!facts) {
        alert(Strings::get(QStringLiteral("Weather Facts")),
              Strings::format(QStringLiteral("Cannot read weather facts from '%@'."), path));
        return false;
    }
    m_lastFilePath = WeatherFactsFile::setName(path);
    m_rules = *facts;
    saveOrSay();
    kickBrowser();
    return true;
}
