#pragma once
// The window of one custom text window: holds its canvas, builds the item
// menu (window commands, then one entry per kind of item), reports its frame
// and open state to the manager, renames itself through a small sheet
// (CTWOptions), deletes and duplicates itself through the manager, writes
// itself as a single window file, and passes the 2-second refresh and the
// edit commands to the canvas.
//
// Frames are stored as the definitions keep them: the bottom-left corner in
// points from the bottom-left of the primary screen.
#include "textwindows/CTWCustomFieldEditor.h"
#include "textwindows/CustomTextWindowManager.h"
#include "textwindows/CustomTextWindowView.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class CustomTextWindowWindow;
class QAction;
class QLineEdit;
class QMenu;

// The rename sheet.
class CTWOptions : public QDialog
{
    Q_OBJECT
public:
    explicit CTWOptions(CustomTextWindowWindow* controller);
    void showDetails(QWidget* parent, const QVariantMap& details);
    void handleOK();
    void handleCancel();
    QLineEdit* nameField() const { return name; }

private:
    QLineEdit* name = nullptr;
    QVariantMap myDetails;
    CustomTextWindowWindow* myController;
};

class CustomTextWindowWindow : public QWidget, public CustomTextWindowOwner, public CustomTextWindowManagedWindow
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 700;
    static constexpr int kDefaultHeight = 722;

    explicit CustomTextWindowWindow(const CustomTextWindowSources* sources, QWidget* parent = nullptr);
    ~CustomTextWindowWindow() override;

    // The manager's window factory.
    static std::unique_ptr<CustomTextWindowFactory> factory(const CustomTextWindowSources* sources);

    void setupFromDictionary(const QVariantMap& definition, CustomTextWindowManager* manager, bool isNew);
    void setDoingTransparent(bool doing) { doing_transparent = doing; }
    CustomTextWindowView* view() const { return bannerImageView; }
    QString name() const { return m_name; }
    void setName(const QString& name);
    void handleItemMenu(int tag);
    const QList<int>& channelTypes() const { return channelTypesArray; }
    // The stored frame of the window (bottom-left origin), and the default
    // frame on a screen of the given size.
    QRectF storedFrame() const;
    static QRectF defaultFrame(const QVariantMap& definition, const QSize& screen);

    // The item menu's window commands.
    void saveWindow();
    bool saveWindowTo(const QString& path) const;
    void snapAllToGrid();
    void renameWindow();
    void deleteImage();
    void duplicateWindow();
    void deleteWindow();
    CTWOptions* options() const { return myCTWOPtions; }

    // CustomTextWindowOwner
    CustomTextWindowManager* getManager() const override { return myManager; }
    qint64 unique_id() const override { return m_uniqueId; }
    void setBGImageEnabled(bool enabled) override;
    void save(const QVariantList& items) override;
    void setCoordsDisplay(const QString& text) override;
    QMenu* getItemMenu() override { return popUpMenu; }
    CTWCustomFieldEditor* windowWillReturnFieldEditor(CTWTextField* item) override;

    // From the field editor.
    void setObjectBeingEdited(CTWTextField* item);
    void deleteObjectBeingEdited();

    // CustomTextWindowManagedWindow
    void showInFront() override;
    void update() override;
    void saveWindowData() override;
    void kill() override;
    QImage picture() override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildItemMenu();
    void reportFrame();

    const CustomTextWindowSources* m_sources;
    CustomTextWindowView* bannerImageView = nullptr;
    CustomTextWindowManager* myManager = nullptr;
    QMenu* popUpMenu = nullptr;
    QAction* m_deleteImage = nullptr;
    CTWOptions* myCTWOPtions = nullptr;
    CTWCustomFieldEditor* myCustomFieldEditor = nullptr;
    QPointer<CTWTextField> textFieldBeingEdited;
    QList<int> channelTypesArray;
    qint64 m_uniqueId = 0;
    QString m_name;
    bool visible = false;
    bool doing_transparent = false;
    bool m_killed = false;
};
