#pragma once

class QFormLayout;
class QLineEdit;
class QWidget;
class SettingsFields;

// The pages pictures and movies share: the thumbnail and the box style of the
// element in the post. Each page scrolls, so a narrow window shows it whole.
class MediaSettingsPages {
public:
    // A scrolling page over a form; the form is handed out for filling.
    static QWidget* formPage(QFormLayout** form);

    // Whether one is made, its size (keeping the ratio), quality, the name's
    // prefix and suffix on the server and its folder there. A movie has no
    // switch: its link option says whether the thumbnail is used.
    static QWidget* thumbnailPage(SettingsFields& fields, bool offersSwitch);
    // Float, class, margins, paddings and the border.
    static QWidget* boxPage(SettingsFields& fields);

    // A width and a height side by side.
    static QWidget* sizePair(QLineEdit* width, QLineEdit* height);

    // Shown as 0 to 100, stored as 0 to 1.
    static int percentOf(double quality);
};
