#pragma once

#include "form/views/ve_form_item_select_state.h"

#include <QList>

#include <cstdint>
#include <optional>

class QLabel;

namespace cuewise {

class VeCheckMark;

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

    // Chooses the option whose key equals the node's default, like the single drop-down does.
    void setDefaultValue() override;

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

} // namespace cuewise
