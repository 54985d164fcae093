#pragma once

#include "base/base_view_mdl.h"
#include "base/service_registry.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

namespace cuewise {

// Binds a persistent widget to its view-model: the view-model is looked up once when the view is
// made, `onModelReady` runs once, and every announcement calls `builder`, which updates the
// existing child widgets in place. Widgets are never recreated per announcement: the clock
// announces every second and a recreated text field would lose its focus and cursor.
template<class VM>
class BaseView : public QWidget
{
public:
    using Builder = std::function<void(BaseView<VM> &, VM &)>;
    using OnModelReady = std::function<void(VM &)>;

    BaseView(Builder builder, OnModelReady onModelReady, QWidget *parent = nullptr)
        : QWidget(parent)
        , builder_(std::move(builder))
        , model_(locator().get<VM>())
    {
        if (!onModelReady)
            throw std::invalid_argument("BaseView: onModelReady is required");
        listenerId_ = model_->addListener([this] { rebuild(); });
        onModelReady(*model_);
    }

    ~BaseView() override
    {
        model_->removeListener(listenerId_);
        model_->dispose();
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
    std::shared_ptr<VM> model_;
    int listenerId_ = 0;
};

} // namespace cuewise
