#pragma once
#include <QString>

#include <vector>

// How a control's value reaches its settings key.
enum class PrefsForm {
    State,      // a check box: the number 0 or 1
    Index,      // a pop-up: the selected position, from 0
    Tag,        // a pop-up: the selected item's tag (its item data)
    Value,      // the control's own value: a number for sliders, steppers and
                // number fields, else the field's text
    Integer,    // the control's whole-number value (0 when it holds no number)
    Text,       // a field's plain text
    Path,       // a chosen file or folder; written only by choosePath()
    Float,      // a 32-bit real (widths, transparencies)
    Literal,    // the row's literal string; no control
    Colour,     // a colour well: three floats, the key followed by Red, Green, Blue
    Secret,     // a password field: written to the keychain under the row's
                // literal (the account) by its own field's edit alone, never to
                // the settings, and never read back into the window; a plain
                // setting of the key left from earlier is removed once the
                // keychain holds the password
    UserTemperature, // a number typed in the user's temperature units, stored in °C
    UserRain,   // a number typed in the user's rain units, stored in mm
    Coordinate, // four controls (degrees, minutes, hundredths, hemisphere pop-up):
                // one packed coordinate
};

// One setting of the preferences window.
struct PrefsRow
{
    enum Flag : unsigned {
        None = 0,
        // Written only when its own control sent the edit.
        OnlyFromSender = 1,
        // Written but not shown (another row of the same control shows it).
        NotShown = 2,
        // Its control's edits are not listened to: the window writes the
        // group itself when the user asks (the station's name: Return in the
        // field, or the Store button), so that leaving the field writes
        // nothing.
        WrittenByWindow = 4,
    };

    const char* key;
    // The control's object name; Coordinate: the four names, comma-separated.
    const char* control;
    PrefsForm form;
    const char* group;
    const char* literal = nullptr;
    unsigned flags = None;

    // The object names of the row's controls.
    QStringList controls() const;
    // The settings keys the row writes (a colour writes three).
    QStringList keys() const;
};

// The rows of every pane of the preferences window.
const std::vector<PrefsRow>& prefsTable();
