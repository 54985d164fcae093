#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace cuewise {

// A solid border on all four sides with every corner rounded alike.
struct VeBoxDecoration
{
    double width = 0;
    double radius = 0;
    QColor colour = Qt::black;
};

// The box a node's control is drawn in: a decoration and a margin around a child. The decorator
// pass builds a chain of boxes, each holding the previous one; at the end the control becomes the
// child of the outermost box, replacing the inner ones, so only the outermost box shows.
struct VeContainer
{
    std::shared_ptr<VeContainer> child; // the previous box; an empty box when none
    std::optional<VeBoxDecoration> decoration;
    std::optional<QMarginsF> margin;
};

// Draws one box with a widget inside. Persistent: a new layout changes its decoration, margin
// and child in place.
class VeContainerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VeContainerWidget(QWidget *parent = nullptr);

    // Shows `box`'s decoration and margin with `control` inside (nothing for a null control).
    void apply(const VeContainer &box, QWidget *control);
    QWidget *control() const { return control_; }
    const std::optional<VeBoxDecoration> &decoration() const { return decoration_; }
    const std::optional<QMarginsF> &margin() const { return margin_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *layout_;
    QPointer<QWidget> control_;
    std::optional<VeBoxDecoration> decoration_;
    std::optional<QMarginsF> margin_;
};

} // namespace cuewise
