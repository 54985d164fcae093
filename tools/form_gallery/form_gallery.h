#pragma once

#include "form/model/ve_form.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QPushButton;

namespace cuewise {

class VeFormView;

// A window that shows any form description with a "validate" button. Validating prints the
// result (`getResult`) as JSON, or the error messages one per line.
class FormGallery : public QDialog
{
public:
    // `description`: one node object, a list of them, or a configuration holding "form".
    // Throws FormTypeError when the description cannot be read.
    explicit FormGallery(const Json &description, QWidget *parent = nullptr);

    VeForm &form() { return *form_; }
    VeFormView *view() const { return view_; }
    QPushButton *validateButton() const { return validate_; }

    // Validates and returns what it prints: the result's JSON text, or "errors:" and the
    // messages.
    std::string validateAndReport();
    std::function<void(const std::string &)> print;

    // Gives the node named `name` these options ({"key": k, "value": k} each), as the set-up
    // wizard does with the event's rooms. False when no choice node has the name.
    static bool fillOptions(Json &description, const std::string &name,
                            const std::vector<std::string> &keys);
    // The node description inside a file's JSON: a configuration's "form", or the JSON itself.
    static Json descriptionOf(const Json &file);

private:
    std::unique_ptr<VeForm> form_;
    VeFormView *view_;
    QPushButton *validate_;
};

} // namespace cuewise
