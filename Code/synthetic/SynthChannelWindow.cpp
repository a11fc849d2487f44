/*
 * Shows the manager's channels as text rows and passes the chosen one to a single editor sheet,
 * which is built once and reused. The rows are snapshots: showing the window rebuilds them, and so
 * does the manager's channelsChanged signal. A row's number is also its entry's position in the
 * manager and its offset from kChannelSynthetic1, and that shared number ties the list, the entry
 * and the sheet together.
 */
#include "synthetic/SynthChannelWindow.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "synthetic/SynthChannelsEditDetailsWindowController.h"
#include "synthetic/SyntheticChannelManager.h"
#include "platform/Strings.h"

SynthChannelWindow::SynthChannelWindow(SyntheticChannelManager* manager, QWidget* parent)
    : QWidget(parent, Qt::Window), m_manager(manager)
{
    setWindowTitle(Strings::get(QStringLiteral("Synthetic Channels")));
    m_browser = new QListWidget(this);
    m_browser->setSelectionMode(QAbstractItemView::SingleSelection);
    m_browser->setMinimumSize(520, 140);
    auto* edit = new QPushButton(Strings::get(QStringLiteral("Edit...")), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(edit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);

    m_editor = new SynthChannelsEditDetailsWindowController(manager, this);

    connect(m_browser, &QListWidget::itemDoubleClicked, this, &SynthChannelWindow::editChannel);
    connect(edit, &QPushButton::clicked, this, &SynthChannelWindow::editChannel);
    // A hidden window skips the rebuild, since that would run the formulas for nothing; showWindow
    // makes fresh rows anyway.
    connect(manager, &SyntheticChannelManager::channelsChanged, this, [this] {
        if (isVisible())
            kickBrowser();
    });
}

SynthChannelWindow::~SynthChannelWindow() = default;

void SynthChannelWindow::showWindow()
{
    kickBrowser();
    show();
    raise();
    activateWindow();
}

void SynthChannelWindow::kickBrowser()
{
    m_browser->clear();
    for (int row = 0; row < SyntheticChannelManager::kChannels; ++row)
        m_browser->addItem(m_manager->rowText(row));
    m_browser->setCurrentRow(0);
}

void SynthChannelWindow::editChannel()
{
    // currentRow is -1 when nothing is selected, and row 0 is edited then.
    const int row = std::max(0, m_browser->currentRow());
    // The manager needs the position before the sheet opens, because ruleFinishedBeingEdited
    // stores the entry there on OK.
    m_manager->setRuleBeingEdited(row);
    m_editor->showDetails(this, m_manager->entry(row), true, ChannelType(kChannelSynthetic1 + row));
}
