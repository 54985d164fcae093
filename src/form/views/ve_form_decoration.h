#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace cuewise {

// A button at the end of a text field; `valueKey` names what it does ("" for none).
struct VeSuffixButton
{
    QString valueKey;
    QAbstractButton *button = nullptr;
};

// The decoration of the engine's text fields.
struct VeFormDecoration
{
    bool enabled = true;
    bool showClear = false;
    std::function<void()> onClear;
    std::optional<QList<VeSuffixButton>> suffixIcons;

    // The buttons shown at the end of the field, given the field's own clear button: the control's
    // buttons, then the clear button when asked for and no button already carries a value key.
    // Without suffix buttons from the control, none.
    QList<VeSuffixButton> suffixIcon(QAbstractButton *clearButton) const;
};

// A one-line text field with a row of suffix buttons, as the text, password and date items and
// the closed drop-downs show it. Persistent: a new decoration shows and hides buttons in place.
class VeFormTextField : public QWidget
{
    Q_OBJECT
public:
    explicit VeFormTextField(QWidget *parent = nullptr);

    QLineEdit *edit() const { return edit_; }
    QToolButton *clearButton() const { return clear_; }
    void applyDecoration(VeFormDecoration decoration);
    // The buttons now shown, in order.
    QList<QAbstractButton *> shownSuffixButtons() const;

private:
    QLineEdit *edit_;
    QHBoxLayout *suffixRow_;
    QToolButton *clear_;
    std::function<void()> onClear_;
    QList<QPointer<QAbstractButton>> shown_;
};

} // namespace cuewise
