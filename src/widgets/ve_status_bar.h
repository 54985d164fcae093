#pragma once

#include "base/base_view.h"
#include "widgets/ve_status_bar_viewmdl.h"

class QLabel;

namespace cuewise {

// A one-line band showing a connection message on the colour of its state, with a white line
// along its top and bottom edges. The first message and state are given when the band is made;
// later ones arrive through VeStatusBarHelper.
class VeStatusBar : public BaseView<VeStatusBarViewmdl>
{
public:
    VeStatusBar(std::optional<std::string> message, VeStatus status, int fontPixelSize,
                QWidget *parent = nullptr);

    void setFontPixelSize(int pixels);
    QColor bandColor() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void update(VeStatusBarViewmdl &vm);
    QLabel *label_ = nullptr;
};

} // namespace cuewise
