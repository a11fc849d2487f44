#pragma once
// The tags of the web tag language, each declared once: its text, how its
// value is made, which side of the remote web tag domain answers it and the
// section of the tag help page (Resources/docs/CustomWebHelp.html) that
// documents it. The page engine, the simple site and the remote web tag
// processor read this list; the help page is checked against it.
//
// The list's order is the order of replacement: every stage searches the
// template text that the earlier ones left, so a tag must come before any
// shorter tag that its text contains ("DAILY_MOVIE$" before "MOVIE$", "CD$"
// before "D$").
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <span>

class WebPagesHost;
class WebTagEngine;

using WebTagValue = std::optional<QString>;

// What a formatter reads while one page is expanded.
class WebTagContext
{
public:
    WebTagContext(const WebPagesHost& host, const WebTagEngine& engine, double now)
        : host(host), engine(engine), now(now)
    {
    }
    const WebPagesHost& host;
    // The page's switches and the clock formats of its thread.
    const WebTagEngine& engine;
    // The time base's time for the page (seconds since 1970).
    double now;
    // The ten sun texts, asked of the host once a page.
    const std::optional<std::array<QString, 10>>& sun() const;

private:
    mutable std::optional<std::optional<std::array<QString, 10>>> m_sun;
};

// A tag's value; none leaves the tag as written.
using WebTagFormatter = WebTagValue (*)(const WebTagContext&);

// How the page engine replaces a tag.
enum class WebTagStage : unsigned char {
    Value,    // the formatter's value at every occurrence
    Notes,    // the formatter's value, searched by the later tags like template text
    IsoDates,       // removed; its presence asks for ISO 8601 dates
    DotSeparators,  // removed; its presence asks for "." before decimals
    Webcam,   // the webcam picture; asks for the run's webcam pictures
    Movie,    // a time-lapse movie link; lets a newly announced movie upload
    Picture,  // a dial or graph picture; queues its file for upload
    // The argumented families, replaced by the engine's extensions.
    Journal,  // counted journal entries
    Periods,  // tags with a period in parentheses
    Queries,  // statistics queries
    Graphs,   // custom graphs
    Gauges,   // custom gauges
};

// Who answers the tag in the remote web tag domain.
enum class WebTagRemote : unsigned char {
    None,    // not answered there
    Engine,  // the page engine's value, through the controller
    Own,     // computed by the remote web tag processor itself
};

// The section of the tag help page that documents the tag.
enum class WebTagHelpSection : unsigned char {
    Switches,
    Station,
    Current,
    Pictures,
    Reports,
    Statistics,
};

// The picture or link a Webcam, Movie or Picture tag gives.
struct WebTagPicture
{
    const char* file = nullptr;  // the file; the whole value in a PHP page
    const char* alt = nullptr;   // the element's text
    int width = 0;               // a sized webcam picture's width
    bool solar = false;          // shown only while the solar dials are
    bool daily = false;          // the daily movie, not the hourly one
};

struct WebTag
{
    const char16_t* text;  // a plain tag, or a family's opening text
    WebTagStage stage;
    WebTagFormatter format = nullptr;  // Value and Notes
    WebTagPicture picture{};
    WebTagRemote remote = WebTagRemote::None;
    WebTagHelpSection help = WebTagHelpSection::Station;
    const char16_t* closer = nullptr;  // a family: the text closing its argument

    QStringView name() const { return QStringView(text); }
    bool isFamily() const { return closer != nullptr; }
};

namespace WebTags {

// Every tag and family in the order of replacement.
std::span<const WebTag> all();
// The plain tag of that text, or null.
const WebTag* find(QStringView text);
// The title of a help page section.
QString helpSection(WebTagHelpSection help);

} // namespace WebTags
