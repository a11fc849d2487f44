#pragma once
// The live application icon: every few seconds the next of up to nine items
// (outside temperature, dew point, wind chill, pressure, wind speed, wind
// direction, rain rate, current conditions, time of the last sample) drawn
// as large text on a 128 x 128 picture, with a label and a trend word for the
// measured quantities. The text takes the calibrated icon colour while the
// newest stored data are valid and turns red when they are not. The picture
// goes to whatever the controller registered (the tray and the window icon).
#include "store/MinuteSample.h"

#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// What the renderer reads of the controller and the store, at the moment of
// drawing, and where its pictures go. Each method's own body is the safe
// answer: not booted, nothing in use, no values, nowhere to show a picture.
class DockIconSource
{
public:
    virtual ~DockIconSource() = default;
    virtual bool shuttingDown() const { return false; }
    virtual bool areWeBooted() const { return false; }
    virtual bool isLocationInUse(int /*location*/) const { return false; }
    // The store's current value of a quantity 1-7 in the user's units; none
    // without a store to ask.
    virtual std::optional<double> currentValueConverted(int /*selector*/) const { return std::nullopt; }
    // The change over the last hour (10000000 when it cannot be computed).
    virtual double hourDelta(int /*selector*/) const { return 10000000.0; }
    // The store's unit setting of a quantity (6: wind direction).
    virtual int units(int /*selector*/) const { return 0; }
    // Whether the store's newest sample is the station's own reading (not a
    // repeat while the station's data are suspect).
    virtual bool currentFromStation() const { return false; }
    // The date of the newest stored sample (invalid when none).
    virtual QDateTime lastSampleDate() const { return {}; }
    // The conditions text of location 0 (empty when none).
    virtual QString currentConditions(int /*location*/) const { return {}; }
    // Shows a picture as the application icon; a null picture restores the
    // application's own picture.
    virtual void setIcon(const QImage& /*picture*/) {}
    // Shows the tray's icon and tooltip (a null icon: the application's own
    // picture). Called only when either changed.
    virtual void setTray(const QIcon& /*icon*/, const QString& /*toolTip*/) {}
};

class Aux_UI
{
public:
    // The items in cycle order.
    enum Item {
        OutsideTemperature = 1,
        Dewpoint,
        Windchill,
        Pressure,
        Windspeed,
        Winddirection,
        RainRate,
        Conditions,
        LastSampleTime,
    };
    static constexpr int kItems = 9;
    static constexpr int kSize = 128;
    // No text is drawn smaller than this, however long it is.
    static constexpr int kSmallestFontSize = 8;

    // One drawn picture, before and after its tint, with the texts on it.
    struct Picture
    {
        int item = 0;             // 0: nothing drawn
        QImage drawn;             // black text on a transparent picture
        QImage tinted;            // what the icon shows
        bool valid = false;       // the newest data were valid (not red)
        QStringList texts;        // every text drawn, top to bottom
    };

    static Aux_UI& sharedInstance();
    // Keeps the controller's source for every drawing (and forgets the item
    // shown last: the next picture is the first after outside temperature).
    // `source` stays the caller's and outlives its use, or is taken back
    // with none (nothing is drawn).
    static void register_controller(DockIconSource* source);

    void set_font(const QFont& font) { m_font = font; }
    const QFont& font() const { return m_font; }

    // Draws the next enabled item and makes it the icon.
    void set_dock_icon();
    // The same, answering what was drawn (item 0 when the icon was left
    // alone or set back to the application picture).
    Picture drawNext(qreal devicePixelRatio = 1.0);
    // Draws one item without moving the cycle.
    Picture drawItem(int item, qreal devicePixelRatio = 1.0);
    // The icon back to the application's own picture.
    void reset_dock_icon();

    // The tray icon is far smaller than the window icon: it shows one figure,
    // the outside temperature in whole units of the user's choice, as large
    // as the tray's square allows, and the rest in its tooltip.
    struct Tray
    {
        QString figure;           // empty: the application's own picture
        bool valid = false;       // the newest data were valid (not red)
        QString toolTip;
    };
    Tray trayContents() const;
    // Sends the tray's icon and tooltip to the controller when they changed.
    void updateTray();
    // The figure drawn on a `side` x `side` picture, as large as it fits, in
    // the icon colour (or red when not valid).
    QImage trayPicture(const QString& figure, int side, bool valid, qreal devicePixelRatio = 1.0) const;
    // The same at the sizes trays use.
    QIcon trayIcon(const QString& figure, bool valid) const;

    // The picture with every drawn pixel recoloured in the calibrated icon
    // colour (`dockTextRed`, `dockTextGreen`, `dockTextBlue`), or in red.
    QImage addGoodHueToImage(const QImage& picture) const;
    // The factory text colour: near white with a dark rim.
    QImage haloed(const QImage& picture, const QColor& colour = QColor(248, 248, 248)) const;
    QImage addRedHueToImage(const QImage& picture) const;

    // The number of the item shown last (1 at start).
    int measurement() const { return m_measurement; }

    // The application's own picture (drawn, not read from a file).
    static QImage applicationPicture(int size = kSize);
    // The program's icon for its windows: the picture drawn at 16, 32 and
    // 48 pixels.
    static QIcon applicationIcon();
    // The largest point size from `start` down, in steps of 2 and not below
    // kSmallestFontSize, at which `text` fits the picture's width.
    static int fitFontSize(const QString& text, const QFont& base, int start);
    // The texts of a measured item (1-7) for a value v and its hourly change d.
    static QString valueText(int item, double v, int directionUnits, int pressureUnitsMenu);
    static QString trendText(int item, double v, double d);

private:
    Aux_UI();
    // The icon's settings, read again when the dock icon's group changes.
    void readSettings();
    QImage tint(const QImage& picture, const QColor& colour, qreal opacity) const;
    void sendTray(const Tray& tray);
    void drawMeasured(QPainter& p, int item, Picture& out);
    void drawConditions(QPainter& p, Picture& out);
    void drawTime(QPainter& p, Picture& out);
    // Draws `text` at point size `size`, centred across, its box's bottom at
    // `y` points above the picture's bottom.
    void drawCentred(QPainter& p, const QString& text, int size, double y, Picture& out);
    void drawAt(QPainter& p, const QString& text, double x, double y, Picture& out);

    DockIconSource& source() const;

    DockIconSource* m_source = nullptr;
    bool m_registered = false;
    bool m_traySent = false;
    Tray m_lastTray;
    QFont m_font;
    int m_measurement = 1;
    bool m_itemOn[kItems] = {};
    double m_textColour[3] = {};    // red, green, blue, each 0-1
    int m_pressureMenu = 1;         // pressureUnitsMenu, read again when the units change
    QObject m_settingsLink;         // ends the settings link with the renderer
};
