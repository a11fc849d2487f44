/*
 * Paints a push button with a swatch of the colour it holds and opens a colour dialog when
 * clicked.
 */
#include "prefs/ColourWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

ColourWell::ColourWell(QWidget* parent) : QPushButton(parent)
{
    setMinimumSize(44, 24);
    connect(this, &QPushButton::clicked, this, &ColourWell::choose);
}

void ColourWell::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void ColourWell::choose()
{
    auto* dialog = new QColorDialog(m_colour, this);
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& c) {
        // Stored before the signal, so a slot that reads colour() gets the new one.
        setColour(c);
        Q_EMIT colourChosen(c);
    });
    dialog->open();
}

void ColourWell::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter p(this);
    // At the minimum size of 44 by 24 this leaves 32 by 14.
    const QRect swatch = rect().adjusted(6, 5, -6, -5);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.setBrush(isEnabled() ? m_colour : m_colour.lighter(150));
    p.drawRect(swatch);
}
