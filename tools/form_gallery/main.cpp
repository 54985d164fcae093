// cuewise-form-gallery FILE.json — shows a form description in a window with a "validate"
// button that prints the result or the errors.
//   --options NAME=KEY,KEY...  gives the choice node NAME these options (as the set-up wizard
//                              gives the device form the event's rooms)
//   --screenshot OUT.png       draws the window to a PNG file and ends
//   --validate                 validates once at the start (the messages show)
#include "base/log.h"
#include "form/views/ve_form_view.h"
#include "form_gallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace cuewise;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Shows a form description and validates it.");
    parser.addHelpOption();
    parser.addPositionalArgument("file",
                                 "form description (JSON), or a configuration with \"form\"");
    QCommandLineOption options("options", "options of a choice node", "NAME=KEY,KEY");
    QCommandLineOption screenshot("screenshot", "draw the window to a PNG file and end", "file");
    QCommandLineOption validate("validate", "validate once at the start");
    parser.addOption(options);
    parser.addOption(screenshot);
    parser.addOption(validate);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    QFile file(parser.positionalArguments().first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        return 1;
    }
    Json json = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (json.is_discarded()) {
        std::fprintf(stderr, "%s is not JSON\n", qPrintable(file.fileName()));
        return 1;
    }
    Json description = FormGallery::descriptionOf(json);
    for (const QString &spec : parser.values(options)) {
        const QString name = spec.section('=', 0, 0);
        std::vector<std::string> keys;
        for (const QString &k : spec.section('=', 1).split(',', Qt::SkipEmptyParts))
            keys.push_back(k.toStdString());
        if (!FormGallery::fillOptions(description, name.toStdString(), keys))
            std::fprintf(stderr, "no choice node named %s\n", qPrintable(name));
    }
    try {
        LogCapture quiet; // the form's diagnostic log is not for the user
        FormGallery gallery(description);
        gallery.show();
        if (parser.isSet(validate))
            (void)gallery.validateAndReport();
        if (parser.isSet(screenshot)) {
            const QString out = parser.value(screenshot);
            // The whole form in one picture, as far as a tall screen goes.
            const int body = gallery.view()->widget()->sizeHint().height();
            gallery.resize(gallery.width(), std::min(2400, body + 80));
            // Queries and the first layout settle before the picture is taken.
            QTimer::singleShot(1500, &gallery, [&gallery, out] {
                const bool ok = gallery.grab().save(out);
                std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(out));
                QApplication::exit(ok ? 0 : 1);
            });
        }
        return app.exec();
    } catch (const FormTypeError &e) {
        std::fprintf(stderr, "the description cannot be read: %s\n", e.what());
        return 1;
    }
}
