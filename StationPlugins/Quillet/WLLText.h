#pragma once
#include <QString>

// The wording of the driver's own texts. Every text is addressed by its
// English wording, and no translation table ships with this driver, so the
// key itself is the text.
namespace WLLText {

inline QString localized(const QString& key)
{
    return key;
}

} // namespace WLLText
