#pragma once

#include "form/model/key_value_object.h"

#include <QFrame>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;

namespace cuewise {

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

} // namespace cuewise
