// The floor of the start-up and memory figures: a bare Qt window showing one label, built the
// same way as the application.
//   bare_window idle|startup
#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <cstring>

int main(int argc, char **argv)
{
    const bool startup = argc > 1 && std::strcmp(argv[1], "startup") == 0;
    QApplication app(argc, argv);
    if (startup)
        FirstPaint::install();
    QLabel window("59:59");
    window.setAlignment(Qt::AlignCenter);
    window.resize(500, 300);
    window.show();
    if (!startup) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    return app.exec();
}
