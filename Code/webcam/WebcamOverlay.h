#pragma once
#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <vector>

class QImage;
class QPainter;

// What the overlay shows of the weather: the ten values in the user's units
// (outside temperature, dew point, humidity, pressure, average wind speed,
// gust, average direction, rain rate, daily rain, solar radiation), their
// changes over the last hour (three hours for pressure), whether the station
// measures solar radiation, and the compass text of the direction (used when
// the wind direction units are not degrees). A value or change the station
// does not have is NaN and is drawn as "N/A".
struct OverlayWeather
{
    std::array<double, 10> values{};
    std::array<double, 10> deltas{};
    bool hasSolar = false;
    QString compass;
};

// The overlay's settings and the webcam's state at the moment of drawing.
struct OverlaySettings
{
    bool weather = true;      // WebCamOverlayWeather
    bool time = true;         // WebCamOverlayTime
    bool deltas = false;      // SLoverlayDeltasCB
    QString header;           // overlayHeaderText
    int windUnits = 0;        // winddirectionUnitsMenu
    int sourceError = 0;      // WebcamSourceError
    bool disabled = false;    // WebcamStatus 1
    bool resizing = false;    // the webcam window is being resized
};

// The header, weather lines and date drawn over every webcam picture, or one
// centred error text when the source gave no picture.
//
// Positions are those of the picture's own coordinates with the origin at the
// bottom left and y upwards: a text "at (x, y)" has the bottom of its line box
// at y. Fonts are sized in pixels (a point is a pixel of the picture).
class WebcamOverlay
{
public:
    struct Text
    {
        QString text;
        int x = 0;
        int y = 0;
    };
    struct Layout
    {
        QFont font;
        std::vector<Text> texts;
    };
    // The size class of a picture width: font size, line step and base.
    struct SizeClass
    {
        int fontPixels;
        int step;
        int base;
    };
    static SizeClass sizeClass(int width);

    // Where every text goes on a picture of `width` x `height`.
    static Layout layout(int width, int height, const OverlaySettings& settings, const OverlayWeather& weather,
                         const QString& date);
    // Draws a layout: each text once in black at (x, y) and once in white at
    // (x - 1, y - 1).
    static void draw(QPainter& painter, int height, const Layout& layout);
    // Both in one, into the picture itself.
    static void drawInto(QImage& picture, const OverlaySettings& settings, const OverlayWeather& weather,
                         const QString& date);
    // The text of an error (1-3), or "Webcam is disabled"; empty for none.
    static QString errorText(const OverlaySettings& settings);
    // The weather lines as drawn (nine or ten).
    static std::vector<QString> weatherLines(const OverlaySettings& settings, const OverlayWeather& weather);
    // Lays out the fonts once so that the first picture does not pay for it.
    static void warmFonts();
};
