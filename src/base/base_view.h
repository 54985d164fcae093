#pragma once

#include "base/base_view_mdl.h"
#include "base/service_registry.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

namespace cuewise {

// Binds a persistent widget to its view-model, in two phases: the constructor looks the
// view-model up once; `bind`, which the view calls once its child widgets exist, subscribes and
// runs `onModelReady` once. From then on every announcement calls `builder`, which updates the
// existing child widgets in place, so a builder never meets a half-built view. Widgets are never
// recreated per announcement: the clock announces every second and a recreated text field would
// lose its focus and cursor.
template<class VM>
class BaseView : public QWidget
{
public:
    using Builder = std::function<void(BaseView<VM> &, VM &)>;
    using OnModelReady = std::function<void(VM &)>;

    BaseView(Builder builder, OnModelReady onModelReady, QWidget *parent = nullptr)
        : QWidget(parent)
        , builder_(std::move(builder))
        , onModelReady_(std::move(onModelReady))
        , model_(locator().get<VM>())
    {
        if (!onModelReady_)
            throw std::invalid_argument("BaseView: onModelReady is required");
    }

    ~BaseView() override
    {
        if (bound_)
            model_->removeListener(listenerId_);
        model_->dispose();
    }

    // The second phase: subscribes to the view-model and runs `onModelReady`; later calls do
    // nothing.
    void bind()
    {
        if (bound_)
            return;
        bound_ = true;
        listenerId_ = model_->addListener([this] { rebuild(); });
        onModelReady_(*model_);
    }

    VM &model() const { return *model_; }
    std::shared_ptr<VM> modelPtr() const { return model_; }

    // Runs the builder with the view-model's present state.
    void rebuild()
    {
        if (builder_)
            builder_(*this, *model_);
    }

private:
    Builder builder_;
    OnModelReady onModelReady_;
    std::shared_ptr<VM> model_;
    int listenerId_ = 0;
    bool bound_ = false;
};

} // namespace cuewise
