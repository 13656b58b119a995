#pragma once

#include <QImage>
#include <QString>

// What the thumbnail grid shows of a photo: its picture, null until it has
// come, and its title.
class MUPhoto {
public:
    virtual ~MUPhoto() = default;

    virtual QImage image() const = 0;
    virtual QString title() const = 0;
};
