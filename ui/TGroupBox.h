#pragma once

#include <QGroupBox>

// A group box whose caption sits on the frame's top edge, a few pixels in
// from the left, with the frame broken behind it. The controls inside are
// placed at fixed positions measured from the box's top-left corner, from
// about 14 pixels down; styles that put the caption above the frame (Fusion)
// would run that frame straight through them.
class TGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};
