#pragma once
#include <QColor>
#include <QPushButton>

// A button that shows a colour and lets the user pick another with the
// colour dialog. colourChosen() is sent only when the user picks one.
class ColourWell : public QPushButton
{
    Q_OBJECT
public:
    explicit ColourWell(QWidget* parent = nullptr);

    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour);

Q_SIGNALS:
    void colourChosen(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose();

    QColor m_colour = Qt::black;
};
