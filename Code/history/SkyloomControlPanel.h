#pragma once
// The control panel window, the program's main window: the key panel over a
// day or night picture, three back and three forward history buttons, the
// calendar, a progress indicator shown while a sample is fetched, and the
// status text. Its buttons and calendar go to the controller.
#include <QDateTime>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>

class KeyView;
class SettingKey;
class QDateTimeEdit;
class QLabel;
class QMenuBar;
class QProgressBar;

class SkyloomControlPanel : public QWidget
{
    Q_OBJECT
public:
    // What the panel hands to the controller. Each method's own body does
    // nothing.
    class Actions
    {
    public:
        virtual ~Actions() = default;
        // A history button: its tag (1-6) and whether Control was held.
        virtual void scrollAction(int /*tag*/, bool /*control*/) {}
        // The calendar's date, to the minute.
        virtual void dateAction(const QDateTime& /*date*/) {}
    };

    // The key panel's own size: its diagonal is 700, so it draws at scale 1.
    static constexpr int kKeyWidth = 560;
    static constexpr int kKeyHeight = 420;

    explicit SkyloomControlPanel(QWidget* parent = nullptr);
    ~SkyloomControlPanel() override;

    // Keeps the controller's actions (none: nothing is handed on) and gives
    // the window its saved frame from `frameSetting` (none: no frame is read
    // or kept); resizing then keeps the window's proportions. `actions` stays
    // the caller's and outlives the panel.
    void setMyController(Actions* actions, const SettingKey* frameSetting);
    // The same with the frame's setting named by its key: the declared
    // setting of that key (an empty or undeclared key keeps no frame).
    void setMyController(Actions* actions, const QString& autosaveName);
    QWidget* getWindow() { return this; }
    // Puts the program's menu bar above the key panel; the window grows by
    // the bar and keeps its new proportions.
    void setMainMenuBar(QMenuBar* bar);

    // The six history buttons by tag (1-6).
    QPushButton* historyButton(int tag) const;
    void scrollAction(int tag);
    void dateAction();
    void changeBackButtonsStatus(bool enabled);
    void changeFwdButtonsStatus(bool enabled);

    QLabel* buildText() const { return m_buildText; }
    KeyView* myKeyView() const { return m_keyView; }
    QProgressBar* lookupProgress1() const { return m_progress; }
    QDateTimeEdit* calendarOutlet() const { return m_calendar; }

    // The status text.
    void setStatusText(const QString& text);
    // Shows or hides the fetching indicator.
    void setFetching(bool fetching);
    void setHistText(const QString& text);

    // The background for a night share of 0-100 (day to night).
    void updateBGImage(int night);
    const QImage& backgroundImage() const { return m_background; }
    int nightShare() const { return m_night; }

    // Our own day and night pictures, drawn for a size, and their cross-fade:
    // the day picture with fraction b = (100 - night) / 100, the night picture
    // with 1 - b, opaque. Without a station location, always the day.
    static QImage dayPicture(const QSize& size);
    static QImage nightPicture(const QSize& size);
    static QImage backgroundPicture(int night, bool locationSet, const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void saveFrame();
    void rebuildBackground();

    Actions* m_actions = nullptr;
    const SettingKey* m_frameSetting = nullptr;
    KeyView* m_keyView = nullptr;
    std::array<QPushButton*, 6> m_buttons{};
    QDateTimeEdit* m_calendar = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_buildText = nullptr;
    QImage m_background;
    int m_night = 0;
    bool m_backgroundLocationSet = false;  // what m_background was drawn for
    double m_aspect = 0;   // height over width, once the window has its frame
    bool m_resizing = false;
};
