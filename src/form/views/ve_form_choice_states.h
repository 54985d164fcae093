#pragma once

#include "form/views/ve_form_decoration.h"
#include "form/views/ve_form_node_state.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cuewise {

class LoadingProgressWave;

// Any item with options. Its decorators run one after another, each awaited: while an options
// query is out the loading indicator stands in for the control, and a failed query shows
// "Net err" with a retry.
class VeFormItemSelectState : public VeFormItemState
{
    Q_OBJECT
public:
    const std::shared_ptr<VeFormItemSelect> &item() const { return select_; }
    bool isDropDown() const;
    // True while this view's decorator pass waits for a query.
    bool loading() const { return running_; }
    QList<QWidget *> focusChain() const override;

    // The end of an awaited decorator pass.
    void decoratorsFinished(bool ok);

protected:
    VeFormItemSelectState(std::shared_ptr<VeFormItemSelect> node, QWidget *parent);
    void container() override;

private:
    QWidget *netErrBox();

    std::shared_ptr<VeFormItemSelect> select_;
    bool running_ = false;
    LoadingProgressWave *loading_ = nullptr;
    QWidget *netErr_ = nullptr;
    QPushButton *retry_ = nullptr;
};

// The pop-up of a drop-down: the node's name, a search box and the options, at most 350 tall.
class VeDropDownPopup : public QFrame
{
    Q_OBJECT
public:
    VeDropDownPopup(const QString &title, QWidget *parent);

    QLineEdit *search() const { return search_; }
    QListWidget *list() const { return list_; }
    // Lists every option; `chosen` marks them, disabled ones are listed but not choosable.
    void setOptions(const std::vector<VeKeyValueObjectOption> &options,
                    const std::vector<bool> &chosen, bool multiple);
    // Keeps the options whose text form or key contains the text, ignoring case.
    void filter(const QString &text);
    std::function<void(int)> onChosen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int row);

    QLineEdit *search_;
    QListWidget *list_;
    std::vector<VeKeyValueObjectOption> options_;
};

// The closed field and the pop-up, shared by the single and the multiple drop-down.
class VeFormDropDownState : public VeFormItemSelectState
{
    Q_OBJECT
public:
    VeFormTextField *field() const { return field_; }
    VeDropDownPopup *popup() const { return popup_; }
    void openPopup();
    QList<QWidget *> focusChain() const override;
    // The closed field's decoration: a clear action and no suffix buttons.
    VeFormDecoration getDropdownDecoratorProps();

protected:
    VeFormDropDownState(std::shared_ptr<VeFormDropDown> node, QWidget *parent);
    QWidget *builder() override;
    void refreshControl() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual QString closedText() const = 0;
    virtual std::vector<bool> chosenMarks() const = 0;
    virtual bool multiple() const = 0;
    virtual void chosen(int index) = 0;
    virtual void clearChoice() = 0;

    std::shared_ptr<VeFormDropDown> dropDown_;
    VeFormTextField *field_ = nullptr;
    QPointer<VeDropDownPopup> popup_;
};

class FormSingleDropDownState : public VeFormDropDownState
{
    Q_OBJECT
public:
    FormSingleDropDownState(std::shared_ptr<VeFormSingleDropDown> node, QWidget *parent);
    void setDefaultValue() override;

protected:
    QString closedText() const override;
    std::vector<bool> chosenMarks() const override;
    bool multiple() const override { return false; }
    void chosen(int index) override;
    void clearChoice() override;

private:
    std::shared_ptr<VeFormSingleDropDown> single_;
};

class VeFormMultipleDropDownState : public VeFormDropDownState
{
    Q_OBJECT
public:
    VeFormMultipleDropDownState(std::shared_ptr<VeFormMultipleDropDown> node, QWidget *parent);

protected:
    QString closedText() const override;
    std::vector<bool> chosenMarks() const override;
    bool multiple() const override { return true; }
    void chosen(int index) override;
    void clearChoice() override;
    void changed(std::vector<VeKeyValueObjectOption> selected);

private:
    std::shared_ptr<VeFormMultipleDropDown> multiple_;
};

// A check mark of three states (ticked, clear, and neither for a disabled entry), square or
// circular, filled with a colour of its own.
class VeCheckMark : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Shape { square, circle };
    VeCheckMark(Shape shape, QWidget *parent);

    void setMark(std::optional<bool> ticked, const QColor &fill);
    std::optional<bool> mark() const { return ticked_; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape shape_;
    std::optional<bool> ticked_ = false;
    QColor fill_;
};

// A group of entries bound to the node's selection controller: buttons for "multipleButtons"
// and "singleButton", rows of a mark and a text for "checkbox" and "radio".
class VeFormMultipleButtonsState : public VeFormItemSelectState
{
    Q_OBJECT
public:
    VeFormMultipleButtonsState(std::shared_ptr<VeFormMultipleButtons> node, QWidget *parent);
    ~VeFormMultipleButtonsState() override;

    // The cap on selections: the last bound of the node's last min-max rule; none without one.
    std::optional<std::int64_t> getMaxSelect() const;
    // The group's reaction to a tap on entry i (a button, or a check-box row outside its mark).
    void entryTapped(int index);
    void onSelected(const QString &label, int index, bool selected);
    // The entries, in option order (buttons or rows).
    QList<QWidget *> entries() const { return entries_; }
    QList<QWidget *> focusChain() const override;

protected:
    QWidget *builder() override;
    void refreshControl() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual bool marks() const { return false; }
    bool isEntrySelected(int index) const;
    // Selects i, dropping every other choice first when the group allows one.
    void selectOnly(int index);

    std::shared_ptr<VeFormMultipleButtons> buttons_;
    QWidget *group_ = nullptr;
    QList<QWidget *> entries_;
    QList<VeCheckMark *> marks_;
    QList<QLabel *> texts_;

private:
    void buildEntries();
};

class VeFormSingleButtonState : public VeFormMultipleButtonsState
{
    Q_OBJECT
public:
    using VeFormMultipleButtonsState::VeFormMultipleButtonsState;
};

class VeFormCheckBoxState : public VeFormMultipleButtonsState
{
    Q_OBJECT
public:
    VeFormCheckBoxState(std::shared_ptr<VeFormCheckBox> node, QWidget *parent);
    // A tap on the mark of entry i, `value` being the state the mark turns to.
    void onChanged(bool value, int index);

protected:
    QWidget *builder() override;
    bool marks() const override { return true; }
};

class VeFormRadioState : public VeFormCheckBoxState
{
    Q_OBJECT
public:
    using VeFormCheckBoxState::VeFormCheckBoxState;
};

} // namespace cuewise
