/*
 * Runs node decorators against views. process handles the synchronous kinds by wrapping the view's
 * child in a container, giving date views a picker launcher, or setting a time-range item's bounds
 * and steps. Options queries are coroutines: processOptionsQuery fetches an item's options once,
 * and a static map of queries in flight, keyed by item pointer, lets a later pass for the same
 * item await the first query's finished signal instead of fetching again. runChoiceDecorators
 * starts runChoicePass without awaiting it; the pass walks the decorators from last to first,
 * stops at the first failed query and reports the result to the view if it still exists.
 */
#include "form/views/ve_form_decorator_process.h"

#include "base/log.h"
#include "form/views/options_fetch.h"
#include "form/views/ve_form_date_picker_state.h"
#include "form/views/ve_form_item_select_state.h"
#include "form/views/ve_form_time_range_picker_state.h"

#include <QObject>
#include <qcoro/qcorosignal.h>

#include <map>

namespace cuewise {

namespace {

// One options query out for an item; later passes for the same item wait on it.
class QueryInFlight : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Carries true on success and false on failure; waiting passes turn false into an exception.
    void finished(bool ok);
};

std::map<const VeFormItemSelect *, std::shared_ptr<QueryInFlight>> &inFlight()
{
    // Function-local static keyed by raw item pointer; processOptionsQuery erases the entry on
    // every way out, so a key exists only while its query is pending.
    static std::map<const VeFormItemSelect *, std::shared_ptr<QueryInFlight>> queries;
    return queries;
}

QCoro::Task<void> runChoicePass(QPointer<VeFormItemSelectState> view,
                                std::shared_ptr<VeFormItemSelect> item,
                                std::vector<VeFormDecoratorPtr> decorators, bool isDropDown)
{
    bool ok = true;
    while (!decorators.empty()) {
        // Taking from the back processes the last decorator first.
        const VeFormDecoratorPtr decorator = decorators.back();
        decorators.pop_back();
        if (auto query = std::dynamic_pointer_cast<VeFormDecoratorOptionQuery>(decorator)) {
            try {
                // The pass is suspended here, and the view can be destroyed meanwhile, hence the
                // QPointer checks after it.
                co_await VeFormDecoratorProcess::processOptionsQuery(query, item, isDropDown);
            } catch (const std::exception &e) {
                log(std::string("options query failed: ") + e.what());
                ok = false;
                // Decorators not yet processed, synchronous ones included, are skipped and false
                // is reported.
                break;
            }
        } else if (view) {
            // Once the view is gone, synchronous decorators are skipped, but the remaining queries
            // still run.
            VeFormDecoratorProcess::process(*decorator, *view);
        }
    }
    if (view)
        view->decoratorsFinished(ok);
}

} // namespace

namespace VeFormDecoratorProcess {

void process(const VeFormDecorator &decorator, VeFormNodeState &view)
{
    // Border and Margin each wrap the current child, so every later wrap lies outside the earlier
    // ones; under runChoicePass's back-to-front order the first-listed decorator ends up
    // outermost.
    if (auto *border = dynamic_cast<const VeFormDecoratorBorder *>(&decorator)) {
        auto box = std::make_shared<VeContainer>();
        box->child = view.child;
        // The border colour is always black.
        box->decoration = VeBoxDecoration{border->width, border->radius, Qt::black};
        view.child = box;
    } else if (auto *margin = dynamic_cast<const VeFormDecoratorMargin *>(&decorator)) {
        auto box = std::make_shared<VeContainer>();
        box->child = view.child;
        box->margin = QMarginsF(margin->left, margin->top, margin->right, margin->bottom);
        view.child = box;
    } else if (auto *picker = dynamic_cast<const VeFormDecoratorDateTimeInit *>(&decorator)) {
        // The cast fails for any other view, which then ignores the decorator.
        if (auto *date = qobject_cast<VeFormItemDatePickerState *>(&view))
            date->showPicker = VeFormDateTimePickerFactory::create(date, picker->type);
    } else if (auto *time = dynamic_cast<const VeFormDecoratorTimeInit *>(&decorator)) {
        if (auto *range = qobject_cast<VeFormTimeRangePickerState *>(&view)) {
            auto &item = *range->item();
            // Only the values the decorator carries overwrite the item's; block and step are
            // converted to int.
            if (time->startTime)
                item.startTime = *time->startTime;
            if (time->endTime)
                item.endTime = *time->endTime;
            if (time->block)
                item.block = int(*time->block);
            if (time->step)
                item.step = int(*time->step);
        }
    }
}

QCoro::Task<Json> getQueryOptions(std::shared_ptr<VeFormDecoratorOptionQuery> decorator)
{
    // With no URL the list is empty, so processOptionsQuery adds nothing yet still marks the
    // options loaded.
    if (!decorator->url)
        co_return Json::array();
    co_return co_await fetchOptions(*decorator->url);
}

QCoro::Task<void> processOptionsQuery(std::shared_ptr<VeFormDecoratorOptionQuery> decorator,
                                      std::shared_ptr<VeFormItemSelect> item, bool isDropDown)
{
    if (!isDropDown || item->optionsLoaded)
        co_return;
    auto &queries = inFlight();
    if (auto it = queries.find(item.get()); it != queries.end()) {
        // A query for this item is out already (an earlier view's): its options are ours.
        std::shared_ptr<QueryInFlight> flight = it->second;
        const bool ok = co_await qCoro(flight.get(), &QueryInFlight::finished);
        if (!ok)
            throw OptionsQueryError("the options query for this item failed");
        co_return;
    }
    auto flight = std::make_shared<QueryInFlight>();
    // Registered before the first await, so any pass that starts while the fetch is pending finds
    // it.
    queries[item.get()] = flight;
    try {
        const Json list = co_await getQueryOptions(decorator);
        std::vector<VeKeyValueObjectOption> fetched;
        // Every element is converted before the item is touched, so a conversion error leaves the
        // options unchanged.
        for (const Json &element : list)
            fetched.push_back(VeKeyValueObjectOption::create(element));
        // Erased before emitting, so a pass starting afterwards finds no entry and returns on
        // optionsLoaded instead.
        queries.erase(item.get());
        // Checked again after the await; if the item is already loaded by then, the fetched
        // options are dropped.
        if (!item->optionsLoaded) {
            item->options.insert(item->options.end(), fetched.begin(), fetched.end());
            item->optionsLoaded = true;
        }
        // Resumes every pass waiting on this query.
        Q_EMIT flight->finished(true);
    } catch (const FormTypeError &e) {
        queries.erase(item.get());
        Q_EMIT flight->finished(false);
        throw OptionsQueryError(std::string("options reply: ") + e.what());
    } catch (...) {
        queries.erase(item.get());
        Q_EMIT flight->finished(false);
        throw;
    }
}

void runChoiceDecorators(VeFormItemSelectState *view, std::shared_ptr<VeFormItemSelect> item,
                         std::vector<VeFormDecoratorPtr> decorators, bool isDropDown)
{
    // Dropped on purpose: the task runs to its end and checks the view before reporting.
    runChoicePass(QPointer<VeFormItemSelectState>(view), std::move(item), std::move(decorators),
                  isDropDown);
}

} // namespace VeFormDecoratorProcess

} // namespace cuewise

#include "ve_form_decorator_process.moc"
