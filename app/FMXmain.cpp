// Program entry: one window, run until it closes.
#include "Main.h"

#include <exception>
#include <memory>

#include <QApplication>
#include <QMessageBox>

namespace {

void showException(const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Certivane"), message);
}

} // namespace

int FMXmain() {
    // The program takes no command-line arguments; the toolkit still wants a
    // program name.
    static int argc = 1;
    static char programName[] = "certivane";
    static char* argv[] = {programName, nullptr};
    QApplication application(argc, argv);

    try {
        auto window = std::make_unique<TMainWindow>();
        MainWindow = window.get();
        window->show();
        QApplication::exec();
        MainWindow = nullptr;
    } catch (const std::exception& error) {
        MainWindow = nullptr;
        showException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        MainWindow = nullptr;
        showException(QString());
    }
    return 0;
}

int main() { return FMXmain(); }
