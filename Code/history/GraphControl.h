#pragma once
// The history position that every built-in graph and the key panel follow:
// the span of the graphs in minutes and the scroll index (the sample index of
// the newest minute shown, 0 = the newest stored minute). The six history
// buttons move the index through do_scroll(); the calendar and a typed date
// through viewDate(). Both are signed and always kept within the stored span,
// so a move past either end stops there.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

#include "history/HistoryPosition.h"

class GraphControl : public HistoryPosition
{
public:
    // What the history position needs of the program. The controller
    // answers; tests give their own. Each method's own body answers
    // "nothing": no stored data (oldest index 0), no last sample, no date
    // can be reached, no buttons.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The sample index of the oldest stored minute (0 when none).
        virtual int64_t oldestIndex() const { return 0; }
        // The sample index of the oldest minute holding a reading (none:
        // the oldest stored minute). The oldest button shows it.
        virtual std::optional<int64_t> firstHeldIndex() const { return std::nullopt; }
        // The date of the newest stored sample, invalid when none.
        virtual QDateTime lastSampleDate() const { return {}; }
        // The moment of the minute a sample index addresses, invalid when none.
        virtual QDateTime dateOfIndex(int64_t /*index*/) const { return {}; }
        // The sample index of a date's minute; none when no date can be
        // reached (viewDate then moves nothing).
        virtual std::optional<int64_t> indexFromDate(const QDateTime& /*date*/) const { return std::nullopt; }
        virtual void changeBackButtonsStatus(bool /*enabled*/) {}
        virtual void changeFwdButtonsStatus(bool /*enabled*/) {}
        // The calendar and the heading follow the new position.
        virtual void updateDateOfLastSample() {}
    };

    // The history buttons by their tags.
    enum Button { BackOne = 1, BackStep = 2, Oldest = 3, ForwardOne = 4, ForwardStep = 5, Newest = 6 };

    GraphControl();

    // The position as the graphs read it.
    int64_t spanMinutes() const override { return display_length; }
    int64_t scrollIndex() const override { return scroll_index; }

    // `host` stays the caller's and outlives this position, or is taken
    // back with none (nothing).
    void set_controller(Host* host);

    // display_length = Scale × 1440 − 1, with Scale read from the settings
    // and held to 1-50 days.
    void set_display_length();
    int64_t get_display_length() const { return display_length; }
    // The span in days that `Scale` gives once held to 1-50.
    static int64_t scaleDays();

    int64_t getScrollIndex() const { return scroll_index; }
    // Stores the index, held to 0 … the oldest stored minute.
    void setScrollIndex(int64_t index);
    // The date of the newest stored sample less the scroll index in minutes;
    // invalid when nothing is stored.
    QDateTime getScrolledDateFromSampleDate() const;

    // One press of the history button with `tag` (1-6); `control` when the
    // Control key was held (ten times the step). Moves the index, sets the
    // buttons and refreshes the calendar. Any other tag changes nothing.
    void do_scroll(int tag, bool control);

    // Scrolls to the minute of a date text ("2026-01-01 10:00", "1 Jan 2026
    // 10:00", "yesterday 14:00", ...). False, and nothing moved, when the
    // text is not a date.
    bool viewDate(const QString& text);
    // Reads a date text as the calendar and the journal give it; invalid
    // when it is not one.
    static QDateTime parseDateText(const QString& text, const QDateTime& now);

    // The navigation step of a span of `displayLength` minutes: 1 below 300,
    // else a tenth of a 300th raised to the next multiple of 10 (at least 10).
    static int64_t drawStepFor(int64_t displayLength);
    int64_t drawStep() const { return draw_step; }
    int64_t scrollVal() const { return scroll_val; }

    // Enables the buttons by the position: no forward at the newest minute,
    // no back at the oldest.
    void updateButtons();

private:
    int64_t oldest() const;
    Host& host() const;

    int64_t display_length = 1439;
    int64_t scroll_index = 0;
    Host* my_controller = nullptr;
    int64_t scroll_val = 0;
    int64_t draw_step = 10;
};
