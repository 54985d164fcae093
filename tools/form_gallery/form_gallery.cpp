/*
 * Shows a form description in a dialog built from VeForm and VeFormView, and reports validation
 * when asked. The constructor creates one form root for each description entry and puts the view
 * above a default "validate" button. A click reaches the replaceable print callback, which by
 * default writes to stdout. The static helpers prepare a description before construction.
 */
#include "form_gallery.h"

#include "form/views/ve_form_view.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace cuewise {

namespace {

// Depth first: a container's children are visited before the node itself, and only the last error
// of each node is kept.
void collectErrors(const VeFormNodePtr &node, std::vector<std::string> &out)
{
    if (auto container = std::dynamic_pointer_cast<VeFormConatiner>(node)) {
        for (const auto &child : container->children)
            collectErrors(child, out);
    }
    const auto &errors = node->validatorResponse.errors();
    if (!errors.empty())
        out.push_back((node->name.empty() ? std::string("(unnamed)") : node->name) + ": " +
                      errors.back());
}

bool fillIn(Json &node, const std::string &name, const std::vector<std::string> &keys, int depth)
{
    // Non-objects are skipped, and nesting beyond 64 levels stops the search there, giving false
    // for that branch.
    if (!node.is_object() || depth > 64)
        return false;
    bool found = false;
    // Each node with a string "name" equal to `name` and an "inputType" gets the options, which
    // replace any it had.
    if (node.value("name", Json()).is_string() && node["name"] == name &&
        node.contains("inputType")) {
        Json options = Json::array();
        for (const auto &k : keys)
            options.push_back(Json{{"key", k}, {"value", k}});
        node["options"] = options;
        found = true;
    }
    if (auto it = node.find("children"); it != node.end() && it->is_array())
        for (Json &child : *it)
            found = fillIn(child, name, keys, depth + 1) || found;
    return found;
}

} // namespace

Json FormGallery::descriptionOf(const Json &file)
{
    // An object with "form" and no "nodeType" is unwrapped as a configuration; arrays and node
    // objects come back unchanged.
    if (file.is_object() && !file.contains("nodeType") && file.contains("form"))
        return file["form"];
    return file;
}

bool FormGallery::fillOptions(Json &description, const std::string &name,
                              const std::vector<std::string> &keys)
{
    if (description.is_array()) {
        bool found = false;
        for (Json &root : description)
            found = fillIn(root, name, keys, 0) || found;
        return found;
    }
    return fillIn(description, name, keys, 0);
}

FormGallery::FormGallery(const Json &description, QWidget *parent)
    : QDialog(parent)
    , form_(std::make_unique<VeForm>())
{
    setObjectName("formGallery");
    setWindowTitle(tr("Form gallery"));
    if (description.is_array()) {
        for (const Json &root : description)
            form_->create(root);
    } else {
        form_->create(description);
    }
    auto *column = new QVBoxLayout(this);
    view_ = new VeFormView(*form_, this);
    column->addWidget(view_, 1);
    validate_ = new QPushButton(QStringLiteral("validate"), this);
    validate_->setObjectName("validate");
    validate_->setAccessibleName(QStringLiteral("validate"));
    validate_->setDefault(true);
    column->addWidget(validate_, 0, Qt::AlignRight);
    const QList<QWidget *> chain = view_->focusChain();
    // Tab goes from the last control to the button; with no controls, the view itself comes before
    // it.
    QWidget::setTabOrder(chain.isEmpty() ? view_ : chain.last(), validate_);
    // The keyboard starts at the first control.
    if (!chain.isEmpty())
        chain.first()->setFocus();
    print = [](const std::string &text) {
        std::fprintf(stdout, "%s\n", text.c_str());
        std::fflush(stdout);
    };
    // print is looked up at click time, so replacing it after construction redirects the output.
    connect(validate_, &QPushButton::clicked, this, [this] { print(validateAndReport()); });
    resize(560, 720);
}

std::string FormGallery::validateAndReport()
{
    if (auto result = form_->getResult())
        return result->dump();
    std::vector<std::string> errors;
    for (const auto &node : form_->nodes)
        collectErrors(node, errors);
    std::string out = "errors:";
    for (const auto &e : errors)
        out += "\n  " + e;
    return out;
}

} // namespace cuewise
