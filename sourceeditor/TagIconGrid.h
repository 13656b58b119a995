#pragma once

#include <QWidget>

// A grid of about forty symbols to pick a tag's icon from, in the tag bar's
// look; the desktop offers no character palette to open.
class TagIconGrid : public QWidget {
    Q_OBJECT
public:
    explicit TagIconGrid(QWidget* parent = nullptr);

    static const QStringList& symbols();

signals:
    void picked(const QString& symbol);
};
